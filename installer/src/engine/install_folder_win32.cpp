#include "file_system.hpp"
#include "install_folder.hpp"
#include "known_folders.hpp"
#include "path_rules.hpp"

namespace kavrel {

std::string default_install_folder() {
    // With neither folder known the proposal is relative; callers make it absolute.
    const std::string base = known_folder_path(KnownFolder::LocalAppData)
                                 .value_or(temp_folder_path().value_or(std::string()));
    return default_install_folder_under(
        base, [](const std::string& path) { return is_existing_file(path); });
}

std::optional<std::string> own_install_folder() {
    const auto executable = running_executable_path();
    if (!executable.ok()) return std::nullopt;
    return parent_path(executable.value());
}

}  // namespace kavrel
