/*
 * Sets up a Vulkan device with validation for each test, renders frames into offscreen textures
 * and copies the pixels back to CPU memory for comparison. A log recorder is started before the
 * instance and dropped last, and teardown fails the test on GPU errors still in it. A drawn frame
 * goes from the renderer's buffers through one cleared pass to the queue, then through a
 * texture-to-buffer copy that blocks until the data is mapped. The free functions build the meshes
 * and images that tests feed in.
 */
#include "gpu_fixture.hpp"

#include <cstring>
#include <future>

#include "painter/configuration.hpp"

namespace kavrel::painter::testing {

// The sink's callback holds `this`, so the recorder must stay at one address. As sink_ is declared
// last, the mutex and the vector exist before the callback can run and outlive the sink on
// destruction.
LogRecorder::LogRecorder()
    : sink_([this](const log::Record& record) {
          std::lock_guard lock(mutex_);
          records_.push_back(record);
      }) {}

// Returns a copy made under the lock, so callers can loop over it while other records are still
// being written.
std::vector<log::Record> LogRecorder::records() const {
    std::lock_guard lock(mutex_);
    return records_;
}

std::vector<std::string> LogRecorder::messages(log::Level level, std::string_view target) const {
    std::vector<std::string> found;
    for (const log::Record& record : records()) {
        if (record.level == level && record.target == target) found.push_back(record.message);
    }
    return found;
}

std::vector<std::string> LogRecorder::gpu_errors() const {
    std::vector<std::string> found;
    for (const log::Record& record : records()) {
        // Matches by prefix, so sub-targets whose names begin with "gpu" count too; errors of
        // other targets are left out.
        if (record.level == log::Level::error && record.target.starts_with("gpu")) {
            found.push_back(record.target + ": " + record.message);
        }
    }
    return found;
}

void LogRecorder::forget_gpu_errors() {
    std::lock_guard lock(mutex_);
    // Uses the same condition as gpu_errors(), so that list is empty afterwards while other
    // records stay available to messages(). Keep the two conditions in step.
    std::erase_if(records_, [](const log::Record& record) {
        return record.level == log::Level::error && record.target.starts_with("gpu");
    });
}

Mesh quad(Rect rect, Color32 color, TextureId texture, Rect uv) {
    Mesh mesh;
    // Corners run top-left, top-right, bottom-right, bottom-left with y pointing down, each paired
    // with the matching uv corner.
    mesh.vertices = {
        {{rect.min.x, rect.min.y}, {uv.min.x, uv.min.y}, color},
        {{rect.max.x, rect.min.y}, {uv.max.x, uv.min.y}, color},
        {{rect.max.x, rect.max.y}, {uv.max.x, uv.max.y}, color},
        {{rect.min.x, rect.max.y}, {uv.min.x, uv.max.y}, color},
    };
    // Two triangles sharing the diagonal from corner 0 to corner 2.
    mesh.indices = {0, 1, 2, 0, 2, 3};
    mesh.texture_id = texture;
    return mesh;
}

ClippedPrimitive clipped(Mesh mesh, Rect clip) { return {clip, std::move(mesh)}; }

ColorImage solid_image(std::size_t width, std::size_t height, Color32 color) {
    return {width, height, std::vector<Color32>(width * height, color)};
}

void GpuTest::SetUp() {
    // Comes first so that errors from creating the instance, adapter and device are recorded. A
    // failed ASSERT below returns early and leaves the later handles empty, yet TearDown still
    // runs.
    log_.emplace();
    gpu::InstanceDescriptor descriptor;
    descriptor.backends = gpu::Backends::vulkan;
    descriptor.flags = gpu::InstanceFlags::release | gpu::InstanceFlags::validation;
    auto instance = gpu::Instance::create(descriptor);
    ASSERT_TRUE(instance.ok()) << gpu::to_string(instance.error());
    instance_ = instance.value();
    auto adapter = instance_.request_adapter({gpu::PowerPreference::high_performance});
    ASSERT_TRUE(adapter.ok()) << gpu::to_string(adapter.error());
    adapter_ = adapter.value();
    auto device = adapter_.request_device(default_device_descriptor(adapter_));
    ASSERT_TRUE(device.ok()) << gpu::to_string(device.error());
    device_ = device->device;
    queue_ = device->queue;
}

void GpuTest::TearDown() {
    // Pending work has to finish before the log is checked, or its errors could arrive too late.
    // The device is empty when SetUp failed part-way.
    if (device_) device_.wait_idle();
    EXPECT_EQ(log_->gpu_errors(), std::vector<std::string>{});
    queue_ = {};
    device_ = {};
    adapter_ = {};
    instance_ = {};
    log_.reset();
}

Target GpuTest::create_target(gpu::TextureFormat format, std::uint32_t width,
                              std::uint32_t height) {
    gpu::TextureDescriptor descriptor;
    descriptor.label = "test target";
    descriptor.size = {width, height, 1};
    descriptor.format = format;
    // copy_src is what lets read_texture copy the target out after it has been rendered to.
    descriptor.usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src;
    Target target;
    target.texture = device_.create_texture(descriptor).value();
    target.view = target.texture.create_view().value();
    target.width = width;
    target.height = height;
    return target;
}

namespace {

// Bytes per row at four bytes a pixel, rounded up to a multiple of 256: width 64 gives 256, width
// 65 needs 260 and gives 512.
constexpr std::uint32_t padded_row(std::uint32_t width) { return (width * 4 + 255) / 256 * 256; }

bool is_bgra(gpu::TextureFormat format) {
    return format == gpu::TextureFormat::bgra8unorm ||
           format == gpu::TextureFormat::bgra8unorm_srgb;
}

}  // namespace

// Expects a format of four bytes per pixel and reads mip level 0 only. Formats other than the two
// BGRA ones are taken to be in RGBA order already.
std::vector<Color32> read_texture(const gpu::Device& device, gpu::Queue& queue,
                                  const gpu::Texture& texture) {
    const std::uint32_t width = texture.width();
    const std::uint32_t height = texture.height();
    const std::uint32_t row = padded_row(width);
    gpu::Buffer buffer =
        device
            .create_buffer({"test read-back", std::uint64_t{row} * height,
                            gpu::BufferUsage::copy_dst | gpu::BufferUsage::map_read, false})
            .value();
    gpu::CommandEncoder encoder = device.create_command_encoder({"test read-back"}).value();
    encoder.copy_texture_to_buffer({texture, 0, {}, gpu::TextureAspect::all},
                                   {buffer, {0, row, height}}, {width, height, 1});
    queue.submit({encoder.finish().value()});

    std::promise<gpu::Status> mapped;
    buffer.map_async(gpu::MapMode::read, 0, buffer.size(),
                     [&mapped](gpu::Status status) { mapped.set_value(status); });
    // Blocks until the map callback has set the promise, which also keeps the captured reference
    // to `mapped` valid for as long as the callback needs it.
    const gpu::Status status = mapped.get_future().get();
    EXPECT_TRUE(status.ok()) << status.error().message;
    std::vector<Color32> pixels(std::size_t{width} * height);
    // On failure the result still has width * height default pixels, so a test that indexes into
    // it stays in bounds.
    if (!status.ok()) return pixels;
    const std::span<std::byte> bytes = buffer.mapped_range().value();
    const bool bgra = is_bgra(texture.format());
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Source rows step by the padded size, result rows by the width. At width 20, pixel
            // (3, 2) is read from byte 2 * 256 + 12 = 524 and stored at index 43.
            const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data()) + y * row + x * 4;
            pixels[y * width + x] =
                bgra ? Color32{p[2], p[1], p[0], p[3]} : Color32{p[0], p[1], p[2], p[3]};
        }
    }
    buffer.unmap();
    return pixels;
}

std::vector<Color32> GpuTest::read_back(const Target& target) {
    return read_texture(device_, queue_, target.texture);
}

std::vector<Color32> GpuTest::draw(Renderer& renderer, const Target& target,
                                   std::span<const ClippedPrimitive> primitives,
                                   const ScreenGeometry& screen, gpu::Color clear) {
    gpu::CommandEncoder encoder = device_.create_command_encoder({"test frame"}).value();
    std::vector<gpu::CommandBuffer> buffers =
        renderer.update_buffers(device_, queue_, encoder, primitives, screen);
    {
        gpu::RenderPassColorAttachment color;
        color.view = target.view;
        color.load_op = gpu::LoadOp::clear;
        color.store_op = gpu::StoreOp::store;
        color.clear_value = clear;
        // The block ends the pass and drops its handle before the encoder is finished.
        gpu::RenderPass pass = encoder.begin_render_pass({"test pass", {color}, std::nullopt});
        renderer.render(pass, primitives, screen);
        pass.end();
    }
    auto finished = encoder.finish();
    EXPECT_TRUE(finished.ok()) << (finished.ok() ? "" : finished.error().message);
    // The frame's buffer goes after those returned by update_buffers, because buffers in one
    // submit run in order and the pass depends on the renderer's uploads.
    if (finished.ok()) buffers.push_back(finished.value());
    queue_.submit(std::move(buffers));
    // The copy is submitted to the same queue after the frame, so it sees the finished rendering.
    return read_back(target);
}

std::vector<Color32> GpuTest::draw(Renderer& renderer, const Target& target,
                                   std::span<const ClippedPrimitive> primitives,
                                   float pixels_per_point, gpu::Color clear) {
    return draw(renderer, target, primitives,
                ScreenGeometry{{target.width, target.height}, pixels_per_point}, clear);
}

void GpuTest::set_white_texture(Renderer& renderer, TextureId id) {
    renderer.update_texture(device_, queue_, id,
                            {solid_image(1, 1, {255, 255, 255, 255}), {}, std::nullopt});
}

}  // namespace kavrel::painter::testing
