#pragma once
// The event loop's windowing system, scripted: each wait without a timeout runs the test's next
// step as the event that ends it; a wait with a timeout sleeps it out with no event.

#include <deque>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "event_loop.hpp"

namespace kavrel::shell::testing {

class ScriptedEvents final : public EventSource {
  public:
    explicit ScriptedEvents(RepaintSchedule& schedule) : schedule_(schedule) {}

    void poll() override {}
    void wait(std::optional<std::chrono::duration<double>> timeout) override {
        if (timeout) {
            std::this_thread::sleep_for(*timeout);
            return;
        }
        ++waits;
        if (steps.empty()) {
            // The loop would sleep for good: a frame that sees `exhausted` ends it.
            ADD_FAILURE() << "the loop waits for an event after the last one";
            exhausted = true;
            schedule_.request();
            return;
        }
        auto step = std::move(steps.front());
        steps.pop_front();
        step();
    }
    bool close_requested() const override { return close_button; }

    std::deque<std::function<void()>> steps;
    bool close_button = false;
    int waits = 0;  // waits without a timeout
    bool exhausted = false;

  private:
    RepaintSchedule& schedule_;
};

}  // namespace kavrel::shell::testing
