#pragma once
// Reads one variable of the process environment as UTF-8; one source file per platform.

#include <optional>
#include <string>
#include <string_view>

namespace kavrel::gpu::platform {

// The variable's value; absent when unset or not valid in the platform's encoding (UTF-8 bytes
// on POSIX, UTF-16 on Windows).
std::optional<std::string> environment_variable(std::string_view name);

}  // namespace kavrel::gpu::platform
