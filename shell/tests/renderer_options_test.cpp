/*
 * Checks how renderer_options_for() turns window options into renderer options, first for depth
 * and stencil bits and then for untouched defaults.
 */
#include "renderer_options.hpp"

#include <gtest/gtest.h>

namespace kavrel::shell {
namespace {

TEST(RendererOptions, DepthAndStencilBitsPickTheFormat) {
    using F = gpu::TextureFormat;
    struct Case {
        std::uint8_t depth, stencil;
        std::optional<F> format;
    };
    // Pairs without a matching format, such as 16/8 or 8/0, give no format at all rather than the
    // nearest larger one, the same result as asking for no buffers.
    const Case cases[] = {
        {0, 0, std::nullopt},
        {0, 8, F::stencil8},
        {16, 0, F::depth16unorm},
        {24, 0, F::depth24plus},
        {24, 8, F::depth24plus_stencil8},
        {32, 0, F::depth32float},
        {32, 8, F::depth32float_stencil8},
        {16, 8, std::nullopt},
        {8, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        WindowOptions options;
        options.depth_buffer = c.depth;
        options.stencil_buffer = c.stencil;
        EXPECT_EQ(renderer_options_for(options).depth_format, c.format)
            << int(c.depth) << "/" << int(c.stencil);
    }
}

TEST(RendererOptions, DefaultsGiveNoDepthOneSampleDitheringAndFrameLatencyOne) {
    const WindowOptions options;
    const auto renderer = renderer_options_for(options);
    EXPECT_FALSE(renderer.depth_format);
    EXPECT_EQ(renderer.msaa_samples, 0u);
    EXPECT_TRUE(renderer.dithering);
    EXPECT_FALSE(renderer.predictable_texture_filtering);
    // Frame latency and transparency are read from the window options themselves, not from the
    // converted result.
    EXPECT_EQ(options.painter_configuration.surface.desired_maximum_frame_latency, 1u);
    EXPECT_FALSE(options.transparent);
}

}  // namespace
}  // namespace kavrel::shell
