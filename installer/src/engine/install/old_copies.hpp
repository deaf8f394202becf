#pragma once
// Files moved aside while in use ("<name>.velho") and their clean-up.

#include <string>
#include <string_view>

namespace kavrel {

// The name a file in use is moved to: its full path, a point and "velho".
std::string aside_path(std::string_view path);

// Deletes the files with the extension "velho" at the top level of the folder; every failure is
// ignored.
void remove_old_copies(std::string_view folder);

}  // namespace kavrel
