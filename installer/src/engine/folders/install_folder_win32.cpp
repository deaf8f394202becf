#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/folders/known_folders.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {

std::string default_install_folder() {
    // With neither folder known the proposal is relative; callers make it absolute.
    auto base = known_folder_path(KnownFolder::LocalAppData);
    if (!base) base = temp_folder_path();
    return default_install_folder_under(base.value_or(std::string()), [](const std::string& path) {
        return is_existing_file(path);
    });
}

std::optional<std::string> own_install_folder() {
    const auto executable = running_executable_path();
    if (!executable.ok()) return std::nullopt;
    return parent_path(executable.value());
}

}  // namespace kavrel
