#pragma once
// Screen capture: a captured frame is drawn into an offscreen capture texture, copied into a
// read-back buffer and (when the frame has a surface texture) drawn onto the surface with a
// full-screen copy pipeline; the mapped buffer becomes one RGBA image for the frame's requests.
//
// Everything but deliver_screenshot runs on the painter's thread inside frame painting;
// deliver_screenshot runs on the GPU layer's completion thread and touches only what it owns.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"
#include "painter/screenshot.hpp"

namespace kavrel::painter {

// One per Painter; made on the first captured frame of a render state.
struct CaptureState {
    std::uint32_t unpadded_bytes_per_row = 0;  // capture width × 4
    std::uint32_t padded_bytes_per_row = 0;    // rounded up to the copy row alignment (256)
    gpu::RenderPipeline copy_pipeline;         // "texture_copy"
    gpu::BindGroup copy_bind_group;            // group 0: the view of capture_texture
    gpu::Texture capture_texture;              // the captured frame's drawing target
};

// What create_capture_texture makes: the texture, its row sizes and its copy bind group.
struct CaptureTexture {
    gpu::Texture capture_texture;
    std::uint32_t unpadded_bytes_per_row = 0;
    std::uint32_t padded_bytes_per_row = 0;
    gpu::BindGroup copy_bind_group;
};

// Byte positions of red, green, blue and alpha within one texel.
using ChannelOrder = std::array<std::uint8_t, 4>;
inline constexpr ChannelOrder rgba_channel_order{0, 1, 2, 3};
inline constexpr ChannelOrder bgra_channel_order{2, 1, 0, 3};

// Everything the mapping callback owns: taken when the read-back is requested.
struct ScreenshotReadback {
    ScreenshotRequests requests;
    std::shared_ptr<gpu::Buffer> buffer;
    ChannelOrder channel_order = rgba_channel_order;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t unpadded_bytes_per_row = 0;
    std::uint32_t padded_bytes_per_row = 0;
};

// The copy pipeline for `format` and a capture texture of `size`.
CaptureState create_capture_state(const gpu::Device& device, const gpu::Extent3d& size,
                                  gpu::TextureFormat format);
// A capture texture of `size` and `format` with its bind group on `layout`.
CaptureTexture create_capture_texture(const gpu::Device& device, const gpu::Extent3d& size,
                                      gpu::TextureFormat format,
                                      const gpu::BindGroupLayout& layout);
// Makes the capture texture again when its size differs from `size`; the format stays.
void resize_capture_texture(CaptureState& state, const gpu::Device& device,
                            const gpu::Extent3d& size);
// Records the copy of the capture texture into a new read-back buffer and, given a surface
// texture, the pass that draws the capture onto it. Returns the buffer; submits nothing.
gpu::Buffer copy_capture_textures(const CaptureState& state, const gpu::Device& device,
                                  const std::optional<gpu::Texture>& surface_texture,
                                  gpu::CommandEncoder& encoder);
// Asks the GPU layer to map the buffer (after the frame's submission); deliver_screenshot then
// hands the image to the requests. Returns at once.
void read_screen_rgba(const CaptureState& state, gpu::Buffer buffer, ScreenshotRequests requests);
// The mapping callback: converts the mapped rows and delivers the image to every request.
void deliver_screenshot(const gpu::Status& mapping, ScreenshotReadback readback);

// The size in bytes of a read-back buffer of `height` rows of `padded_bytes_per_row`.
std::uint64_t capture_buffer_size(std::uint32_t padded_bytes_per_row, std::uint32_t height);

// The pixels of padded rows: the first unpadded bytes of each row, texels in `order`.
std::vector<Color32> depadded_pixels(std::span<const std::byte> rows, std::uint32_t width,
                                     std::uint32_t height, std::uint32_t unpadded_bytes_per_row,
                                     std::uint32_t padded_bytes_per_row, ChannelOrder order);

}  // namespace kavrel::painter
