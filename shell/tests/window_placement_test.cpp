/*
 * Table-driven check that centred_content_position centres the window with its frame but returns
 * the corner of the content inside it.
 */
#include "window_placement.hpp"

#include <gtest/gtest.h>

namespace kavrel::shell {
namespace {

TEST(WindowPlacement, CentresTheFramedWindowOnTheArea) {
    struct Case {
        const char* name;
        ScreenRect area;
        int width, height;
        FrameExtents frame;
        ScreenPoint expected;
    };
    // With the frame, 440 + 31 + 8 = 479, (1024 - 479) / 2 truncates to 272, and adding 31 gives
    // 303.
    const Case cases[] = {
        {"no frame", {0, 0, 1280, 1024}, 620, 440, {}, {330, 292}},
        {"frame", {0, 0, 1280, 1024}, 620, 440, {8, 31, 8, 8}, {330, 303}},
        {"second monitor", {1920, 100, 1280, 1024}, 620, 440, {}, {2250, 392}},
        {"200 %", {0, 0, 2560, 1440}, 1240, 880, {}, {660, 280}},
        {"larger than the area", {0, 0, 800, 600}, 1240, 880, {8, 31, 8, 8}, {8, 31}},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ lets later rows run after a mismatch, so the name identifies the failing one.
        EXPECT_EQ(centred_content_position(c.area, c.width, c.height, c.frame), c.expected)
            << c.name;
    }
}

}  // namespace
}  // namespace kavrel::shell
