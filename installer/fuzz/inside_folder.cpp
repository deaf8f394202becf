/*
 * Decides from path text alone whether one Windows path lies below another, and aborts the process
 * when an accepted path does not. locate cuts each path into a lower-case prefix and a list of
 * names, lies_inside compares the two cuts, and the expect_ functions turn a false answer into a
 * finding. The disk is not consulted, so links play no part. A path that locate cannot cut counts
 * as outside, so an unknown form ends in a finding rather than a pass.
 */
#include "inside_folder.hpp"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "engine/paths/path_rules.hpp"

namespace kavrel::fuzz {
namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// ASCII only and independent of the locale; the bytes of a longer UTF-8 sequence pass unchanged,
// so "É" and "é" differ.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// A path cut into its drive or share and its names ("." dropped, ".." kept to be refused).
struct Located {
    std::string prefix;  // "c:" or "\\server\share", lower case
    // Views into the text given to locate, which must outlive this value.
    std::vector<std::string_view> names;
};

// Text up to the next separator, taken off the front of `rest`.
std::string_view take_name(std::string_view& rest) {
    std::size_t end = 0;
    while (end < rest.size() && !is_separator(rest[end])) ++end;
    const std::string_view name = rest.substr(0, end);
    // The separator stays at the front of `rest`; the caller drops it.
    rest.remove_prefix(end);
    return name;
}

std::optional<Located> locate(std::string_view path) {
    Located located;
    std::string_view rest;
    const bool letter =
        !path.empty() && ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // The separator after the colon is required, because "C:x" depends on the drive's current
    // folder and names no fixed place.
    if (path.size() >= 3 && letter && path[1] == ':' && is_separator(path[2])) {
        located.prefix = {lower(path[0]), ':'};
        rest = path.substr(3);
    } else if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1])) {
        rest = path.substr(2);
        const std::string_view server = take_name(rest);
        // Device and verbatim paths are no form an install folder takes here.
        if (server.empty() || server == "?" || server == "." || rest.empty()) return std::nullopt;
        rest.remove_prefix(1);
        const std::string_view share = take_name(rest);
        if (share.empty()) return std::nullopt;
        located.prefix = "\\\\";
        for (const char c : server) located.prefix += lower(c);
        located.prefix += '\\';
        for (const char c : share) located.prefix += lower(c);
    } else {
        return std::nullopt;
    }
    while (!rest.empty()) {
        // Runs of separators collapse: "a//b\" gives the names "a" and "b".
        if (is_separator(rest.front())) {
            rest.remove_prefix(1);
            continue;
        }
        const std::string_view name = take_name(rest);
        if (name != ".") located.names.push_back(name);
    }
    return located;
}

[[noreturn]] void finding(std::string_view message, std::string_view what, std::string_view path) {
    std::fprintf(stderr, "FINDING: %.*s\n  input: %.*s\n  path: %.*s\n",
                 static_cast<int>(message.size()), message.data(), static_cast<int>(what.size()),
                 what.data(), static_cast<int>(path.size()), path.data());
    std::abort();
}

}  // namespace

bool lies_inside(std::string_view folder, std::string_view path, Inside inside) {
    const auto base = locate(folder);
    const auto target = locate(path);
    if (!base || !target || base->prefix != target->prefix) return false;
    if (target->names.size() < base->names.size()) return false;
    if (inside == Inside::Strictly && target->names.size() == base->names.size()) return false;
    // Refused even where it would lead back inside, as in "a\..", so the names can be compared by
    // position without resolving anything.
    for (const std::string_view name : target->names) {
        if (name == "..") return false;
    }
    // Whole names are compared, so a folder "App" does not hold "App2\x"; the size check above
    // keeps the index in range.
    for (std::size_t i = 0; i < base->names.size(); ++i) {
        if (!same_ignoring_case(base->names[i], target->names[i])) return false;
    }
    return true;
}

void expect_strictly_inside(std::string_view folder, std::string_view path, std::string_view what) {
    if (!lies_inside(folder, path, Inside::Strictly))
        finding("a path leaves the install folder", what, path);
}

void expect_entry_inside(std::string_view name, const std::string& relative, bool directory) {
    if (relative.empty()) {
        // The folder itself: a directory entry creates it, a file entry is skipped.
        return;
    }
    // front() and back() need the text to be non-empty, which the return above ensures.
    if (relative.front() == '\\' || relative.back() == '\\' ||
        relative.find("\\\\") != std::string::npos || relative.find('/') != std::string::npos) {
        finding("a relative path that is not names between single separators", name, relative);
    }
    if (relative.size() >= 2 && relative[1] == ':')
        finding("a relative path with a drive", name, relative);
    for (const std::string_view folder : kInstallFolders) {
        // Where the install step writes the entry, or creates the directory.
        const std::string destination = join_path(folder, relative);
        if (!lies_inside(folder, destination, directory ? Inside::OrSame : Inside::Strictly))
            finding("an entry leaves the install folder", name, destination);
    }
}

}  // namespace kavrel::fuzz
