/*
 * Gives captured frames an offscreen texture, copies that texture into a mappable buffer, and
 * turns the mapped bytes into an image for the waiting requests. create_capture_state and
 * resize_capture_texture both go through create_capture_texture, so the texture, its row sizes and
 * its bind group change together. Per frame, copy_capture_textures records the GPU work and
 * returns the buffer; once that work is submitted, read_screen_rgba starts the mapping, whose
 * callback runs deliver_screenshot. GPU creation failures are logged and become empty handles,
 * which the later steps test for.
 */
#include "capture.hpp"

#include <utility>

#include "capture_shader_dxbc.hpp"
#include "capture_shader_spirv.hpp"
#include "gpu/log.hpp"
#include "gpu_object.hpp"
#include "painter/log_targets.hpp"

namespace kavrel::painter {
namespace {

// Texture-to-buffer copies need rows at a multiple of this many bytes.
constexpr std::uint32_t copy_bytes_per_row_alignment = 256;

// The pipeline is given no explicit layout, so its bind group layout has to be asked back from the
// finished pipeline, as copy_bind_group_layout does. The vertex stage takes no vertex buffers, and
// the colour target has no blend state, so the drawn texels replace what the target held.
gpu::RenderPipeline create_copy_pipeline(const gpu::Device& device, gpu::TextureFormat format) {
    const gpu::ShaderModule vertex_module =
        create_shader(device,
                      {texture_copy_vs_main_spirv, texture_copy_vs_main_dxbc,
                       gpu::ShaderStages::vertex, "vs_main"},
                      "texture_copy.wgsl", log_target::capture);
    const gpu::ShaderModule fragment_module =
        create_shader(device,
                      {texture_copy_fs_main_spirv, texture_copy_fs_main_dxbc,
                       gpu::ShaderStages::fragment, "fs_main"},
                      "texture_copy.wgsl", log_target::capture);
    gpu::RenderPipelineDescriptor pipeline;
    pipeline.label = "texture_copy";
    pipeline.vertex = {vertex_module, "vs_main", {}};
    pipeline.fragment = gpu::FragmentState{
        fragment_module, "fs_main", {{format, std::nullopt, gpu::ColorWrites::all}}};
    return object_or_empty(device.create_render_pipeline(pipeline), "capture copy pipeline",
                           log_target::capture);
}

// An empty pipeline gives an empty layout without a second error in the log;
// create_capture_texture then leaves out the bind group.
gpu::BindGroupLayout copy_bind_group_layout(const gpu::RenderPipeline& pipeline) {
    if (!pipeline) return {};
    return object_or_empty(pipeline.get_bind_group_layout(0), "capture copy bind group layout",
                           log_target::capture);
}

// Replaces the state's texture, row sizes and bind group (the old ones go with their handles).
void install_capture_texture(CaptureState& state, CaptureTexture texture) {
    // The row sizes must change along with the texture: copy_capture_textures combines the padded
    // size with the texture's height, and a stale value would give a wrong buffer size and row
    // stride.
    state.unpadded_bytes_per_row = texture.unpadded_bytes_per_row;
    state.padded_bytes_per_row = texture.padded_bytes_per_row;
    state.copy_bind_group = std::move(texture.copy_bind_group);
    state.capture_texture = std::move(texture.capture_texture);
}

// Only these two formats can be converted to RGBA pixels. Others, their sRGB variants included,
// give nothing, which read_screen_rgba reports as an error.
std::optional<ChannelOrder> channel_order_of(gpu::TextureFormat format) {
    switch (format) {
        case gpu::TextureFormat::rgba8unorm:
            return rgba_channel_order;
        case gpu::TextureFormat::bgra8unorm:
            return bgra_channel_order;
        default:
            return std::nullopt;
    }
}

}  // namespace

// The pipeline comes first because the texture's bind group needs its layout. The one format
// serves both the capture texture and the pipeline's colour target, so a surface drawn by
// copy_capture_textures must have it too.
CaptureState create_capture_state(const gpu::Device& device, const gpu::Extent3d& size,
                                  gpu::TextureFormat format) {
    CaptureState state;
    state.copy_pipeline = create_copy_pipeline(device, format);
    install_capture_texture(
        state,
        create_capture_texture(device, size, format, copy_bind_group_layout(state.copy_pipeline)));
    return state;
}

// The row sizes are filled in even when the texture cannot be made, so callers must test the
// texture handle and not the sizes.
CaptureTexture create_capture_texture(const gpu::Device& device, const gpu::Extent3d& size,
                                      gpu::TextureFormat format,
                                      const gpu::BindGroupLayout& layout) {
    CaptureTexture result;
    gpu::TextureDescriptor descriptor;
    descriptor.label = "painter screen capture texture";
    descriptor.size = size;
    descriptor.format = format;
    // One usage for each role: source of the buffer copy, input of the copy shader, and target of
    // the frame's drawing.
    descriptor.usage = gpu::TextureUsage::copy_src | gpu::TextureUsage::texture_binding |
                       gpu::TextureUsage::render_attachment;
    result.capture_texture = object_or_empty(device.create_texture(descriptor),
                                             "screen capture texture", log_target::capture);
    // Four bytes per texel. A width of 100 gives 400 bytes with remainder 144, so the padded row
    // is 400 + 256 - 144 = 512; a width of 64 gives exactly 256 and stays unpadded.
    result.unpadded_bytes_per_row = size.width * 4;
    const std::uint32_t remainder = result.unpadded_bytes_per_row % copy_bytes_per_row_alignment;
    result.padded_bytes_per_row =
        remainder == 0 ? result.unpadded_bytes_per_row
                       : result.unpadded_bytes_per_row + copy_bytes_per_row_alignment - remainder;
    // Without a layout the texture is still returned: the copy to a buffer does not need the bind
    // group, only the drawing onto the surface does.
    if (!result.capture_texture || !layout) return result;

    gpu::BindGroupEntry entry;
    entry.binding = 0;
    entry.texture_view = object_or_empty(result.capture_texture.create_view(),
                                         "screen capture texture view", log_target::capture);
    result.copy_bind_group = object_or_empty(device.create_bind_group({"", layout, {entry}}),
                                             "capture copy bind group", log_target::capture);
    return result;
}

void resize_capture_texture(CaptureState& state, const gpu::Device& device,
                            const gpu::Extent3d& size) {
    // An empty texture never counts as the right size, so a failed creation is tried again on the
    // next call.
    if (state.capture_texture && state.capture_texture.size() == size) return;
    // The format is carried over from the old texture because the copy pipeline, built for one
    // target format, is kept as it is.
    const gpu::TextureFormat format =
        state.capture_texture ? state.capture_texture.format() : gpu::TextureFormat::undefined;
    install_capture_texture(
        state,
        create_capture_texture(device, size, format, copy_bind_group_layout(state.copy_pipeline)));
}

gpu::Buffer copy_capture_textures(const CaptureState& state, const gpu::Device& device,
                                  const std::optional<gpu::Texture>& surface_texture,
                                  gpu::CommandEncoder& encoder) {
    const gpu::Texture& texture = state.capture_texture;
    // With no capture texture nothing is recorded at all, neither the copy nor the surface pass.
    if (!texture) return {};
    gpu::BufferDescriptor descriptor;
    descriptor.label = "painter screen capture buffer";
    // The buffer must be sized from padded rows, since the copy below writes each row at that
    // stride.
    descriptor.size = capture_buffer_size(state.padded_bytes_per_row, texture.height());
    descriptor.usage = gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst;
    gpu::Buffer buffer = object_or_empty(device.create_buffer(descriptor), "screen capture buffer",
                                         log_target::capture);
    // A missing buffer costs only the screenshot: the surface pass below is still recorded, and
    // read_screen_rgba reports the empty handle.
    if (buffer) {
        encoder.copy_texture_to_buffer({texture, 0, {}, gpu::TextureAspect::all},
                                       {buffer, {0, state.padded_bytes_per_row, std::nullopt}},
                                       texture.size());
    }
    // The captured frame was drawn offscreen, so this pass is what puts it on the surface.
    if (surface_texture) {
        gpu::RenderPassColorAttachment attachment;
        attachment.view = object_or_empty(surface_texture->create_view(), "surface texture view",
                                          log_target::capture);
        attachment.load_op = gpu::LoadOp::clear;
        attachment.store_op = gpu::StoreOp::store;
        attachment.clear_value = {0, 0, 0, 0};
        gpu::RenderPass pass = encoder.begin_render_pass({"texture_copy", {attachment}, {}});
        pass.set_pipeline(state.copy_pipeline);
        pass.set_bind_group(0, state.copy_bind_group);
        // Three vertices without a vertex buffer: the vertex shader has to derive their positions
        // from the vertex index.
        pass.draw(3, 1, 0, 0);
        pass.end();
    }
    return buffer;
}

// Call this before the state is resized again: the dimensions and format are read from the current
// capture texture and must describe the one that was copied into the buffer.
void read_screen_rgba(const CaptureState& state, gpu::Buffer buffer, ScreenshotRequests requests) {
    // Shared because the callback needs the buffer to read and unmap it, while this function still
    // calls map_async on it after the read-back has been moved away.
    auto shared_buffer = std::make_shared<gpu::Buffer>(std::move(buffer));
    const gpu::Texture& texture = state.capture_texture;
    const std::optional<ChannelOrder> order =
        texture ? channel_order_of(texture.format()) : std::nullopt;
    if (!order) {
        log::error(log_target::capture,
                   "Screen can't be captured unless the surface format is Rgba8Unorm or "
                   "Bgra8Unorm. Current surface format is {}",
                   gpu::to_string(texture ? texture.format() : gpu::TextureFormat::undefined));
        return;
    }
    // Sizes are copied by value, so a later resize of the state cannot change how this buffer's
    // rows are read.
    ScreenshotReadback readback{
        std::move(requests),       shared_buffer,    *order,
        texture.width(),           texture.height(), state.unpadded_bytes_per_row,
        state.padded_bytes_per_row};
    if (!*shared_buffer) {
        // A buffer that could not be made cannot be mapped: report it as the mapping's failure.
        deliver_screenshot(
            gpu::Error{gpu::ErrorKind::validation, "the read-back buffer is missing"},
            std::move(readback));
        return;
    }
    // The lambda is mutable so that it can move the read-back out, which means it can deliver only
    // once.
    shared_buffer->map_async(gpu::MapMode::read, 0, gpu::whole_size,
                             [readback = std::move(readback)](gpu::Status status) mutable {
                                 deliver_screenshot(status, std::move(readback));
                             });
}

void deliver_screenshot(const gpu::Status& mapping, ScreenshotReadback readback) {
    if (!mapping.ok()) {
        log::error(log_target::capture, "Failed to map buffer for reading: {}",
                   gpu::to_string(mapping.error()));
        return;
    }
    gpu::Buffer& buffer = *readback.buffer;
    // The pixels are copied out inside the inner scope because the mapped span is no longer valid
    // after unmap.
    std::vector<Color32> pixels;
    {
        const gpu::Result<std::span<std::byte>> range = buffer.mapped_range();
        if (!range.ok()) {
            log::error(log_target::capture, "Failed to get mapped range for reading: {}",
                       gpu::to_string(range.error()));
            return;
        }
        pixels = depadded_pixels(range.value(), readback.width, readback.height,
                                 readback.unpadded_bytes_per_row, readback.padded_bytes_per_row,
                                 readback.channel_order);
    }
    buffer.unmap();

    auto image = std::make_shared<ScreenshotImage>();
    image->image = {readback.width, readback.height, std::move(pixels)};
    image->source_size = {static_cast<float>(readback.width), static_cast<float>(readback.height)};
    const SharedScreenshotImage shared_image = std::move(image);
    // The requests share one image, so several of them cost a single conversion; null handles are
    // skipped.
    for (const ScreenshotRequestHandle& request : readback.requests) {
        if (request) request->deliver(shared_image);
    }
}

// Widening one factor first makes the product 64-bit. In 32 bits, 65536 bytes per row times 65536
// rows would wrap to 0.
std::uint64_t capture_buffer_size(std::uint32_t padded_bytes_per_row, std::uint32_t height) {
    return std::uint64_t{padded_bytes_per_row} * height;
}

// The number of rows comes from the size of the span; the height only sets the reservation. For
// width 100 and two rows of 512 bytes, rows start at 0 and 512, and 400 bytes of each give 100
// pixels.
std::vector<Color32> depadded_pixels(std::span<const std::byte> rows, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t unpadded_bytes_per_row,
                                     std::uint32_t padded_bytes_per_row, ChannelOrder order) {
    std::vector<Color32> pixels;
    pixels.reserve(std::size_t{width} * height);
    for (std::size_t row_start = 0;
         padded_bytes_per_row > 0 && row_start + unpadded_bytes_per_row <= rows.size();
         row_start += padded_bytes_per_row) {
        const std::span<const std::byte> row = rows.subspan(row_start, unpadded_bytes_per_row);
        for (std::size_t i = 0; i + 4 <= row.size(); i += 4) {
            // Maps an output channel to its byte in the texel. With bgra_channel_order the bytes
            // 10, 20, 30, 255 give red from offset 2 (30), green 20, blue 10 and alpha 255.
            const auto byte = [&](std::uint8_t channel) {
                return static_cast<std::uint8_t>(row[i + order[channel]]);
            };
            pixels.push_back({byte(0), byte(1), byte(2), byte(3)});
        }
    }
    return pixels;
}

}  // namespace kavrel::painter
