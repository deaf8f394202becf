#include "event_loop.hpp"

#include <algorithm>

namespace kavrel::shell {
namespace {

using Clock = RepaintSchedule::Clock;

// Frames after an input event: ImGui shows the effect of an event (a click's result, a hover
// that depends on the last frame's layout) one frame later.
constexpr int frames_per_input = 2;
// ImGui sizes auto-fitted windows in their second frame, and the fonts come in the first.
constexpr int frames_at_start = 3;

}  // namespace

void EventLoop::on_input() { frames_wanted_ = std::max(frames_wanted_, frames_per_input); }

std::optional<ShellError> EventLoop::run(
    const std::function<std::optional<ShellError>()>& paint_frame) {
    frames_wanted_ = frames_at_start;
    for (;;) {
        if (frames_wanted_ > 0) {
            events_.poll();
        } else {
            wait_for_events();
        }
        const bool closing = events_.close_requested();
        const bool due = schedule_.take_due(Clock::now());
        if (frames_wanted_ == 0 && !due && !closing) continue;
        frames_wanted_ = std::max(0, frames_wanted_ - 1);
        if (auto error = paint_frame()) return error;
        if (closing) return std::nullopt;
    }
}

void EventLoop::wait_for_events() {
    const auto due = schedule_.next_due();
    if (!due) {
        events_.wait(std::nullopt);
        return;
    }
    const auto wait = std::chrono::duration<double>(*due - Clock::now());
    // Events are taken also when the repaint is already due, or a stream of repaint
    // requests (progress from another thread) would starve input and closing.
    if (wait.count() > 0) {
        events_.wait(wait);
    } else {
        events_.poll();
    }
}

}  // namespace kavrel::shell
