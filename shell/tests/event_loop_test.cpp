/*
 * Runs the loop against a scripted event source whose single step sets the close flag, and checks
 * that exactly one more frame follows it.
 */
#include "event_loop.hpp"

#include <gtest/gtest.h>

#include "scripted_events.hpp"

namespace kavrel::shell {
namespace {

TEST(EventLoop, CloseButtonWhileIdleEndsTheLoopAfterOneFrame) {
    RepaintSchedule schedule([] {});
    testing::ScriptedEvents events(schedule);
    EventLoop loop(events, schedule);
    int frames = 0;
    int frames_at_close = 0;
    events.steps.push_back([&] {
        frames_at_close = frames;
        events.close_button = true;
    });
    const auto result = loop.run([&]() -> std::optional<ShellError> {
        ++frames;
        if (events.exhausted) return ShellError{"the script ran out"};
        return std::nullopt;
    });
    EXPECT_FALSE(result);
    EXPECT_EQ(events.waits, 1);
    // A frame must already have run before the first idle wait, or the step would have recorded
    // zero.
    EXPECT_GT(frames_at_close, 0);
    EXPECT_EQ(frames, frames_at_close + 1);
}

}  // namespace
}  // namespace kavrel::shell
