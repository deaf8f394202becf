#pragma once
// Starting a thread that is never joined, and the abnormal stop when none can be started.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "window_steps.hpp"

namespace kavrel {

// Starts `body` on a new thread with the platform's default stack and lets it run on its own;
// none on success, else the failure's description.
using SpawnThread = std::function<std::optional<std::string>(std::function<void()> body)>;

// The SpawnThread of the product.
std::optional<std::string> spawn_detached_thread(std::function<void()> body);

// Writes the message and a line feed through the steps' standard error and ends the process
// with status 101.
[[noreturn]] void stop_abnormally(WindowSteps& steps, std::string_view message);

}  // namespace kavrel
