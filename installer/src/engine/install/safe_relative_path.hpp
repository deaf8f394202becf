#pragma once
// Turns an archive entry's name into a path relative to the install folder that cannot leave it,
// or none when the name cannot be written safely on Windows.

#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

// The entry's components joined with "\": "." dropped, ".." taking back the last component, a
// leading drive, device or root dropped. None for a NUL, a climb above the start, a drive or
// root after a component, or a component that is no valid Windows file name.
std::optional<std::string> safe_relative_path(std::string_view entry_name);

// True for a name that Windows accepts as one file name: under 256 UTF-16 units, no control
// character, none of : < > " / \ | ? *, no trailing space or point, no reserved device name.
bool is_valid_windows_name(std::string_view name);

}  // namespace kavrel
