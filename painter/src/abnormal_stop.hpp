#pragma once
// Stops the process when a caller broke a precondition of the painter.

#include <string_view>

namespace kavrel::painter {

// Writes the message through the stop message writer and ends the process with status 101.
[[noreturn]] void stop_abnormally(std::string_view message);

}  // namespace kavrel::painter
