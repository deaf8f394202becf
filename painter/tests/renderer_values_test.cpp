// Renderer values that need no device: texture flags, buffer growth, the uniform block.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "painter/paint_callback.hpp"
#include "painter/renderer.hpp"

namespace kavrel::painter {
namespace {

// The flags are the place of the wrap mode in the order clamp, repeat, mirrored, times two, plus
// one for nearest magnification. Mirrored repeat with nearest gives 2 * 2 + 1 = 5. The six pairs
// get six different values, and the minification filter is not an argument.
TEST(TextureFlags, WrapModeTimesTwoPlusNearest) {
    struct Case {
        TextureFilter magnification;
        TextureWrapMode wrap;
        std::uint32_t flags;
    };
    using enum TextureWrapMode;
    const Case cases[] = {
        {TextureFilter::linear, clamp_to_edge, 0},   {TextureFilter::nearest, clamp_to_edge, 1},
        {TextureFilter::linear, repeat, 2},          {TextureFilter::nearest, repeat, 3},
        {TextureFilter::linear, mirrored_repeat, 4}, {TextureFilter::nearest, mirrored_repeat, 5},
    };
    for (const Case& c : cases) EXPECT_EQ(texture_flags(c.magnification, c.wrap), c.flags);
}

TEST(GrownCapacity, KeepsWhatFitsElseTheLargerOfTwiceAndTheNeed) {
    struct Case {
        std::uint64_t capacity;
        std::uint64_t required;
        std::uint64_t grown;
    };
    // A vertex takes 20 bytes and an index 4. 1024 vertices fill the initial 20480 bytes exactly,
    // so the capacity stays. One more needs 20500 and doubles it to 40960, while 3000 need 60000,
    // more than double, and get just that. A need of 0 does not shrink the buffer.
    const Case cases[] = {
        {initial_vertex_capacity, 1024 * vertex_size, 20480},
        {initial_vertex_capacity, 1025 * vertex_size, 40960},
        {initial_vertex_capacity, 3000 * vertex_size, 60000},
        {initial_index_capacity, 3072 * index_size, 12288},
        {initial_index_capacity, 3073 * index_size, 24576},
        {initial_index_capacity, 0, 12288},
    };
    for (const Case& c : cases) EXPECT_EQ(grown_capacity(c.capacity, c.required), c.grown);
}

TEST(Locals, ComparesSizesAsFloats) {
    const Locals a{{100.0f, 50.0f}, 1, 0};
    EXPECT_EQ(a, (Locals{{100.0f, 50.0f}, 1, 0}));
    EXPECT_NE(a, (Locals{{100.0f, 50.0f}, 0, 0}));
    EXPECT_NE(a, (Locals{{100.0f, 50.0f}, 1, 1}));
    EXPECT_NE(a, (Locals{{50.0f, 25.0f}, 1, 0}));
    // NaN equals nothing, so a block with a NaN size differs even from itself. A bytewise
    // comparison would call the two equal.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Locals with_nan{{nan, 1.0f}, 0, 0};
    EXPECT_NE(with_nan, with_nan);
}

TEST(TextureId, DebugText) {
    EXPECT_EQ(debug_text({TextureId::Kind::managed, 3}), "Managed(3)");
    EXPECT_EQ(debug_text({TextureId::Kind::user, 0}), "User(0)");
}

TEST(PaintCallbackInfo, ViewportRoundedToWholePixelsInsideTheScreen) {
    struct Case {
        Rect viewport;
        float ppp;
        std::int32_t left, top, width, height;
    };
    // The edges are scaled, rounded and clamped first, and the size is their difference. In the
    // first row left is 10.2 * 2 = 20.4, so 20, and right is 20.5 * 2 = 41, so the width is 21. In
    // the last row both 120 and 130 clamp to the screen width of 100, which leaves a width of 0 at
    // the right edge.
    const Case cases[] = {
        {{{10.2f, 5.0f}, {20.5f, 8.0f}}, 2.0f, 20, 10, 21, 6},
        {{{-10.0f, -10.0f}, {500.0f, 500.0f}}, 1.0f, 0, 0, 100, 80},
        {{{120.0f, 10.0f}, {130.0f, 20.0f}}, 1.0f, 100, 10, 0, 10},
    };
    for (const Case& c : cases) {
        const PaintCallbackInfo info{c.viewport, c.viewport, c.ppp, {100, 80}};
        const ViewportInPixels v = info.viewport_in_pixels();
        EXPECT_EQ(v.left_px, c.left);
        EXPECT_EQ(v.top_px, c.top);
        EXPECT_EQ(v.width_px, c.width);
        EXPECT_EQ(v.height_px, c.height);
    }
}

}  // namespace
}  // namespace kavrel::painter
