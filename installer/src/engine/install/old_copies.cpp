#include "engine/install/old_copies.hpp"

#include "engine/files/file_system.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {
namespace {

constexpr std::string_view kAsideExtension = "velho";

// The part after the last point; a name whose only point leads it (".velho") has none.
std::string_view extension(std::string_view name) {
    const std::size_t point = name.rfind('.');
    if (point == std::string_view::npos || point == 0) return {};
    return name.substr(point + 1);
}

}  // namespace

std::string aside_path(std::string_view path) {
    std::string aside(path);
    aside += '.';
    aside += kAsideExtension;
    return aside;
}

void remove_old_copies(std::string_view folder) {
    const auto names = list_folder(folder);
    if (!names.ok()) return;
    for (const std::string& name : names.value()) {
        if (extension(name) == kAsideExtension) delete_file(join_path(folder, name));
    }
}

}  // namespace kavrel
