/*
 * Translates the window options into the painter's settings. Depth and stencil bits are looked up
 * as a pair in a fixed table, and the other options are copied across or fixed.
 */
#include "renderer_options.hpp"

namespace kavrel::shell {
namespace {

std::optional<gpu::TextureFormat> depth_format(std::uint8_t depth, std::uint8_t stencil) {
    using F = gpu::TextureFormat;
    struct Entry {
        std::uint8_t depth, stencil;
        F format;
    };
    static constexpr Entry formats[] = {
        {0, 8, F::stencil8},      {16, 0, F::depth16unorm},
        {24, 0, F::depth24plus},  {24, 8, F::depth24plus_stencil8},
        {32, 0, F::depth32float}, {32, 8, F::depth32float_stencil8},
    };
    for (const Entry& e : formats) {
        // Both counts must match exactly: 24 and 8 give depth24plus_stencil8, while 16 and 8, or 0
        // and 0, give no format.
        if (e.depth == depth && e.stencil == stencil) return e.format;
    }
    return std::nullopt;
}

}  // namespace

painter::RendererOptions renderer_options_for(const WindowOptions& options) {
    painter::RendererOptions result;
    result.depth_format = depth_format(options.depth_buffer, options.stencil_buffer);
    result.msaa_samples = options.multisampling;
    result.dithering = options.dithering;
    result.predictable_texture_filtering = false;
    return result;
}

painter::PainterConfiguration default_painter_configuration() {
    // The painter:: qualifier matters: the bare name would call this function itself, without end.
    auto configuration = painter::default_painter_configuration();
    configuration.surface.desired_maximum_frame_latency = 1;
    return configuration;
}

}  // namespace kavrel::shell
