/*
 * Looks up the two known folders and hands them to shortcut_paths_in, which does the actual
 * joining.
 */
#include "engine/folders/known_folders.hpp"
#include "engine/integration/shortcut_paths.hpp"

namespace kavrel {

ShortcutPaths shortcut_paths(std::string_view display_name) {
    return shortcut_paths_in(known_folder_path(KnownFolder::RoamingAppData),
                             known_folder_path(KnownFolder::Desktop), display_name);
}

}  // namespace kavrel
