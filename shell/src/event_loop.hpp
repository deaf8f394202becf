#pragma once
// The shell's event loop: a frame for each input event and each due repaint request, sleeping
// in between, until a close request, which gets one last frame. The windowing system reaches it
// through EventSource.

#include <chrono>
#include <functional>
#include <optional>

#include "repaint_schedule.hpp"
#include "shell/shell.hpp"

namespace kavrel::shell {

// The windowing system as the loop waits on it; handling an event runs its callbacks.
class EventSource {
  public:
    virtual ~EventSource() = default;
    // Handles the events already there and returns at once.
    virtual void poll() = 0;
    // Sleeps until an event comes, or at most `timeout`, then handles the events.
    virtual void wait(std::optional<std::chrono::duration<double>> timeout) = 0;
    // The window's close button was pressed, or the close command sent.
    virtual bool close_requested() const = 0;
};

class EventLoop {
  public:
    EventLoop(EventSource& events, RepaintSchedule& schedule)
        : events_(events), schedule_(schedule) {}

    // An input event, from the source's callbacks: it shows in the frames after it.
    void on_input();
    // True while frames are still wanted after an input event or at the start.
    bool wants_frames() const { return frames_wanted_ > 0; }
    // Paints frames with `paint_frame` until a close request; its first error ends the loop.
    std::optional<ShellError> run(const std::function<std::optional<ShellError>()>& paint_frame);

  private:
    void wait_for_events();

    EventSource& events_;
    RepaintSchedule& schedule_;
    int frames_wanted_ = 0;
};

}  // namespace kavrel::shell
