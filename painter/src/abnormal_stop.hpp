#pragma once
// Stops the process when a caller broke a precondition of the painter.

#include <string_view>

namespace kavrel::painter {

// Writes the message to the standard error stream and aborts.
[[noreturn]] void stop_abnormally(std::string_view message);

}  // namespace kavrel::painter
