/*
 * Turns the list of written files into the list file's text, and into a total size read from the
 * files on disk.
 */
#include "engine/install/installed_list.hpp"

#include "engine/files/file_system.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {

std::string installed_list_text(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& path : list) {
        text += path;
        text += '\n';
    }
    return text;
}

std::uint64_t installed_size_kib(std::string_view folder, const std::vector<std::string>& list) {
    std::uint64_t bytes = 0;
    for (const std::string& path : list) {
        const auto size = file_size(join_path(folder, path));
        if (size.ok()) bytes += size.value();
    }
    // Dividing once, after the sum, keeps small files counted: two of 600 bytes give 1200 / 1024 =
    // 1, not 0.
    return bytes / 1024;
}

}  // namespace kavrel
