#pragma once
// Where the Start Menu and Desktop shortcuts of a display name live.

#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

struct ShortcutPaths {
    std::optional<std::string> start_menu;  // absent when the roaming folder is unknown
    std::optional<std::string> desktop;     // absent when the Desktop folder is unknown
};

// The shortcuts of the display name under the given roaming application data and Desktop folders.
ShortcutPaths shortcut_paths_in(const std::optional<std::string>& roaming_app_data,
                                const std::optional<std::string>& desktop,
                                std::string_view display_name);

// The same under the user's own known folders. Windows only.
ShortcutPaths shortcut_paths(std::string_view display_name);

}  // namespace kavrel
