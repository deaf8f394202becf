/*
 * Takes Windows paths apart and compares them as text, without asking the file system.
 * path_components is the base: it splits off a prefix and a root and then yields names, and the
 * queries below work on its result rather than on raw characters. That makes repeated, trailing or
 * mixed separators irrelevant to them. Components are views into the given string, so that string
 * must outlive them. A ".." is kept, not resolved.
 */
#include "engine/paths/path_rules.hpp"

namespace kavrel {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// End of the non-separator run that starts at `pos`.
std::size_t name_end(std::string_view path, std::size_t pos) {
    while (pos < path.size() && !is_separator(path[pos])) ++pos;
    return pos;
}

// Length of the prefix at the start of the path (0 when there is none).
std::size_t prefix_length(std::string_view path) {
    if (path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':') return 2;
    if (path.size() < 2 || !is_separator(path[0]) || !is_separator(path[1])) return 0;
    // \\?\ and \\.\ : device or verbatim, with the component that follows (or UNC\server\share).
    if (path.size() >= 4 && (path[2] == '?' || path[2] == '.') && is_separator(path[3])) {
        std::size_t end = name_end(path, 4);
        // In "\\?\UNC\srv\share\x" the server and share belong to the prefix too, which ends after
        // "share" at length 17.
        if (path[2] == '?' && equal_ignoring_ascii_case(path.substr(4, end - 4), "UNC")) {
            if (end < path.size()) end = name_end(path, end + 1);  // server
            if (end < path.size()) end = name_end(path, end + 1);  // share
        }
        return end;
    }
    // \\server\share
    std::size_t end = name_end(path, 2);
    // A third separator right after the first two leaves no server name, so there is no prefix and
    // the path simply starts at a root.
    if (end == 2) return 0;
    // "\\srv\share\dir" has the 11-character prefix "\\srv\share"; with no share, the prefix is
    // the server alone.
    if (end < path.size()) end = name_end(path, end + 1);
    return end;
}

// Roots match whichever slash they use, and separators inside prefixes match each other, so
// "//srv/share" equals "\\srv\share".
bool components_equal(const PathComponent& a, const PathComponent& b, LetterCase letter_case) {
    if (a.kind != b.kind) return false;
    if (a.kind == PathComponent::Kind::Root) return true;
    if (a.text.size() != b.text.size()) return false;
    for (std::size_t i = 0; i < a.text.size(); ++i) {
        char x = a.text[i];
        char y = b.text[i];
        if (is_separator(x) && is_separator(y)) continue;
        // A drive letter is the same in either case; names only under the insensitive rule.
        const bool fold =
            letter_case == LetterCase::Insensitive || (a.kind == PathComponent::Kind::Prefix && i == 0);
        if (fold) {
            x = ascii_lower(x);
            y = ascii_lower(y);
        }
        if (x != y) return false;
    }
    return true;
}

}  // namespace

// "C:\a\.\b\.." gives the prefix "C:", the root, "a", "b" and a parent-folder component.
std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> components;
    std::size_t pos = prefix_length(path);
    if (pos > 0) components.push_back({PathComponent::Kind::Prefix, path.substr(0, pos)});
    const bool has_prefix = pos > 0;
    if (pos < path.size() && is_separator(path[pos])) {
        components.push_back({PathComponent::Kind::Root, path.substr(pos, 1)});
        ++pos;
    }
    // Fixed before the loop, since `components` fills up later. A "." survives only at the start
    // of a path with neither prefix nor root: ".\a" keeps it, "a\.\b" and "C:.\a" do not.
    const bool relative = !has_prefix && components.empty();
    bool first = true;
    while (pos < path.size()) {
        if (is_separator(path[pos])) {
            ++pos;
            continue;
        }
        const std::size_t end = name_end(path, pos);
        const std::string_view name = path.substr(pos, end - pos);
        if (name == ".") {
            if (first && relative) components.push_back({PathComponent::Kind::CurrentFolder, name});
        } else if (name == "..") {
            components.push_back({PathComponent::Kind::ParentFolder, name});
        } else {
            components.push_back({PathComponent::Kind::Name, name});
        }
        first = false;
        pos = end;
    }
    return components;
}

// "a\b\" gives "b", while "C:\" and "a\.." give nothing because they do not end in a name.
std::optional<std::string> last_name(std::string_view path) {
    const auto components = path_components(path);
    if (components.empty() || components.back().kind != PathComponent::Kind::Name) {
        return std::nullopt;
    }
    return std::string(components.back().text);
}

std::string join_path(std::string_view path, std::string_view name) {
    std::string joined(path);
    // "C:" with "x" becomes "C:x", relative to the drive's current folder; adding a separator
    // would turn it into a path from the root. An empty path gives the name alone.
    const bool bare_drive = path.size() == 2 && is_ascii_letter(path[0]) && path[1] == ':';
    if (!path.empty() && !is_separator(path.back()) && !bare_drive) joined += '\\';
    joined += name;
    return joined;
}

// "C:\a\b" gives "C:\a", "C:\a" gives "C:\", and a lone "a" gives an empty string, which is
// different from having no parent.
std::optional<std::string> parent_path(std::string_view path) {
    const auto components = path_components(path);
    if (components.empty()) return std::nullopt;
    const auto last = components.back().kind;
    if (last == PathComponent::Kind::Prefix || last == PathComponent::Kind::Root) {
        return std::nullopt;
    }
    if (components.size() == 1) return std::string();
    const PathComponent& previous = components[components.size() - 2];
    // The component's view points into `path`, so the pointer difference is its offset. Cutting at
    // its end also drops the separators after it.
    const std::size_t end = static_cast<std::size_t>(previous.text.data() - path.data()) +
                            previous.text.size();
    return std::string(path.substr(0, end));
}

bool is_absolute_path(std::string_view path) {
    const auto components = path_components(path);
    if (components.empty() || components[0].kind != PathComponent::Kind::Prefix) return false;
    const std::string_view prefix = components[0].text;
    const bool drive = prefix.size() == 2 && prefix[1] == ':';
    // A network or device prefix is absolute by itself, but a drive needs a root: "C:\a" is
    // absolute, "C:a" is not.
    if (!drive) return true;
    return components.size() > 1 && components[1].kind == PathComponent::Kind::Root;
}

// Compares whole components, so "C:\app" is not a base of "C:\application". An empty base matches
// every path.
bool path_starts_with(std::string_view path, std::string_view base, LetterCase letter_case) {
    const auto path_parts = path_components(path);
    const auto base_parts = path_components(base);
    if (base_parts.size() > path_parts.size()) return false;
    for (std::size_t i = 0; i < base_parts.size(); ++i) {
        if (!components_equal(path_parts[i], base_parts[i], letter_case)) return false;
    }
    return true;
}

bool same_path(std::string_view a, std::string_view b, LetterCase letter_case) {
    // With equal component counts, starting with `b` means matching it to the end.
    return path_components(a).size() == path_components(b).size() &&
           path_starts_with(a, b, letter_case);
}

// Only A to Z are folded; other bytes, including those of accented UTF-8 letters, must match
// exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
    }
    return true;
}

}  // namespace kavrel
