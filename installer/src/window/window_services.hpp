#pragma once
// What the window's screens reach outside themselves: the engine, the folder dialog and threads.
// Owned by window mode for the whole event loop.

#include <functional>
#include <optional>
#include <string>

#include "detached_thread.hpp"
#include "window_steps.hpp"

namespace kavrel {

struct WindowServices {
    WindowSteps& steps;
    // The modal folder dialog: the folder picked, or none when cancelled.
    std::function<std::optional<std::string>()> pick_folder;
    SpawnThread spawn_thread = spawn_detached_thread;
    // Set by a successful removal from the window: the uninstaller is still running and its
    // folder open, so their delayed deletion starts only once the event loop has ended.
    bool self_delete_due = false;
};

}  // namespace kavrel
