#include "scissor.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace kavrel::painter {
namespace {

TEST(SaturatingPixel, RoundsHalvesAwayFromZeroAndSaturates) {
    struct Case {
        float value;
        std::uint32_t expected;
    };
    const Case cases[] = {
        {0.0f, 0},
        {0.49f, 0},
        {0.5f, 1},
        {2.5f, 3},
        {20.4f, 20},
        {-0.4f, 0},
        {-7.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {4294967040.0f, 4294967040u},
        {4294967296.0f, 4294967295u},
        {std::numeric_limits<float>::infinity(), 4294967295u},
        {-std::numeric_limits<float>::infinity(), 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(saturating_pixel(c.value), c.expected) << c.value;
    }
}

TEST(ScissorRect, ScalesRoundsAndClampsIntoTheTarget) {
    struct Case {
        Rect clip;
        float ppp;
        PixelRect expected;
    };
    const Case cases[] = {
        // Fractional points at 2 pixels per point.
        {{{10.2f, 0.0f}, {20.5f, 8.0f}}, 2.0f, {20, 0, 21, 16}},
        {{{0.0f, 0.0f}, {100.0f, 100.0f}}, 1.0f, {0, 0, 100, 100}},
        // Larger than the target: clamped.
        {{{-5.0f, -5.0f}, {500.0f, 500.0f}}, 1.0f, {0, 0, 100, 100}},
        // Wholly right of and below the target: empty at the edge.
        {{{150.0f, 10.0f}, {160.0f, 20.0f}}, 1.0f, {100, 10, 0, 10}},
        {{{10.0f, 120.0f}, {20.0f, 130.0f}}, 1.0f, {10, 100, 10, 0}},
        // Inverted rectangle: max is clamped up to min.
        {{{30.0f, 30.0f}, {10.0f, 10.0f}}, 1.0f, {30, 30, 0, 0}},
        // NaN corners count as 0.
        {{{std::nanf(""), 0.0f}, {std::nanf(""), 10.0f}}, 1.0f, {0, 0, 0, 10}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(scissor_rect(c.clip, c.ppp, 100, 100), c.expected)
            << c.clip.min.x << "," << c.clip.min.y << " " << c.clip.max.x << "," << c.clip.max.y;
    }
}

}  // namespace
}  // namespace kavrel::painter
