#pragma once
// The in-use rule and the message for a file that cannot be written, replaced or deleted.

#include <string>
#include <string_view>

#include "engine/common/system_error.hpp"

namespace kavrel {

// True when the failure means another process holds the file: system error 5, 32, 33 or 170
// (or, where the platform has no such code, permission denied or busy).
bool is_in_use(const SystemError& failure);

// "{path} está em uso. Feche o Kavrel Plenara e tente de novo." for a file in use, else
// "não foi possível gravar {path}: {system error text}".
std::string file_error_text(std::string_view path, const SystemError& failure);

}  // namespace kavrel
