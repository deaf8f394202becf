/*
 * Derives both .lnk paths from one file name, so "Foo" becomes "Foo.lnk" in each place. The
 * folders are independent: an unknown one leaves its own path absent and the other is still
 * filled.
 */
#include "engine/integration/shortcut_paths.hpp"

#include "engine/paths/path_rules.hpp"

namespace kavrel {

ShortcutPaths shortcut_paths_in(const std::optional<std::string>& roaming_app_data,
                                const std::optional<std::string>& desktop,
                                std::string_view display_name) {
    const std::string file_name = std::string(display_name) + ".lnk";
    ShortcutPaths paths;
    if (roaming_app_data) {
        paths.start_menu = join_path(
            join_path(*roaming_app_data, "Microsoft\\Windows\\Start Menu\\Programs"), file_name);
    }
    if (desktop) paths.desktop = join_path(*desktop, file_name);
    return paths;
}

}  // namespace kavrel
