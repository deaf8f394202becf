#pragma once
// Repaint requests from any thread, at once or after a delay, for an event loop that sleeps
// until the earliest one is due.

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>

namespace kavrel::shell {

class RepaintSchedule {
  public:
    using Clock = std::chrono::steady_clock;

    // `wake` interrupts the event loop's wait; it is called on the requesting thread.
    explicit RepaintSchedule(std::function<void()> wake);

    // Any thread: a frame no later than `delay` from now.
    void request(Clock::duration delay = Clock::duration::zero());

    // Event-loop thread: true when a request is due at `now`, which it consumes.
    bool take_due(Clock::time_point now);
    // Event-loop thread: when the earliest pending request is due, if any.
    std::optional<Clock::time_point> next_due() const;

  private:
    std::function<void()> wake_;
    mutable std::mutex mutex_;
    std::optional<Clock::time_point> due_;
};

}  // namespace kavrel::shell
