/*
 * Chooses the folder the application is installed in, from a folder the user named or from a base
 * folder, by joining and comparing names; the disk is consulted only through the `is_file`
 * callback.
 */
#include "engine/folders/install_folder.hpp"

#include "engine/paths/path_rules.hpp"

namespace kavrel {

std::string normalize_install_folder(std::string folder) {
    const auto name = last_name(folder);
    if (name && (equal_ignoring_ascii_case(*name, kDisplayName) ||
                 equal_ignoring_ascii_case(*name, kEarlierDisplayName))) {
        return folder;
    }
    return join_path(folder, kDisplayName);
}

std::string default_install_folder_under(std::string_view base_folder,
                                         const std::function<bool(const std::string&)>& is_file) {
    const std::string programs = join_path(base_folder, "Programs");
    std::string earlier = join_path(programs, kEarlierDisplayName);
    // The program file must be there: an empty leftover folder does not count.
    if (is_file(join_path(earlier, kProgramFileName))) return earlier;
    return join_path(programs, kDisplayName);
}

}  // namespace kavrel
