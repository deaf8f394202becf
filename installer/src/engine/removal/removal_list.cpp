#include "engine/removal/removal_list.hpp"

#include "engine/paths/path_rules.hpp"

namespace kavrel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool starts_with_drive(std::string_view text) {
    return text.size() >= 2 && text[1] == ':' &&
           ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'));
}

}  // namespace

std::vector<std::string_view> list_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            break;
        }
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string push_path(std::string_view folder, std::string_view line) {
    if (is_absolute_path(line) || starts_with_drive(line)) return std::string(line);
    if (!line.empty() && is_separator(line.front())) {
        const auto components = path_components(folder);
        std::string joined;
        if (!components.empty() && components[0].kind == PathComponent::Kind::Prefix) {
            joined = components[0].text;
        }
        return joined + std::string(line);
    }
    return join_path(folder, line);
}

std::vector<ListedRemoval> listed_removals(std::string_view folder, std::string_view text) {
    const std::size_t folder_depth = path_components(folder).size();
    std::vector<ListedRemoval> removals;
    for (const std::string_view line : list_lines(text)) {
        if (line.empty() || line == "desinstalar.exe") continue;
        std::string path = push_path(folder, line);
        // Strictly inside: the folder itself (".", its own path) must never lead to its parent.
        if (!path_starts_with(path, folder) || path_components(path).size() <= folder_depth)
            continue;
        if (line.find("..") != std::string_view::npos) continue;
        ListedRemoval removal{std::move(path), std::nullopt};
        const auto parent = parent_path(removal.path);
        if (parent && !same_path(*parent, folder)) removal.emptied_folder = parent;
        removals.push_back(std::move(removal));
    }
    return removals;
}

}  // namespace kavrel
