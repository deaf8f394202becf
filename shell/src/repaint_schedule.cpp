/*
 * Keeps a single deadline, the earliest asked for, behind a mutex, and wakes the loop only when a
 * request brings it forward.
 */
#include "repaint_schedule.hpp"

namespace kavrel::shell {

RepaintSchedule::RepaintSchedule(std::function<void()> wake) : wake_(std::move(wake)) {}

void RepaintSchedule::request(Clock::duration delay) {
    const auto due = Clock::now() + delay;
    {
        std::lock_guard lock(mutex_);
        // With a frame due in 100 ms, a request for 300 ms ends here, as the earlier frame serves
        // both.
        if (due_ && *due_ <= due) return;
        due_ = due;
    }
    // The loop may be asleep with a later deadline, or none.
    wake_();
}

bool RepaintSchedule::take_due(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (!due_ || *due_ > now) return false;
    due_.reset();
    return true;
}

std::optional<RepaintSchedule::Clock::time_point> RepaintSchedule::next_due() const {
    std::lock_guard lock(mutex_);
    return due_;
}

}  // namespace kavrel::shell
