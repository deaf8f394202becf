#pragma once
// Windows path text rules used by the whole setup engine: how a path splits into components,
// its last name, its parent, and how a name is joined to it. "\" is written; "/" is read too.
// Pure text: nothing here touches the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

struct PathComponent {
    enum class Kind {
        Prefix,         // C:  \\server\share  \\?\C:  \\.\device
        Root,           // the separator right after the prefix (or at the start)
        CurrentFolder,  // "." as the first component of a relative path
        ParentFolder,   // ".."
        Name,
    };
    Kind kind;
    std::string_view text;  // points into the path that was split
};

// Splits a path into its components (runs of separators count as one, "." is dropped but at the
// start of a relative path, trailing separators add nothing).
std::vector<PathComponent> path_components(std::string_view path);

// The last component when it is a name.
std::optional<std::string> last_name(std::string_view path);

// The path's text, "\" and the name; no "\" after an empty path, a trailing separator or a bare
// drive such as "D:".
std::string join_path(std::string_view path, std::string_view name);

// The path without its last component; none when only a prefix or root is left to remove.
std::optional<std::string> parent_path(std::string_view path);

// True for a path that does not depend on a current folder: a drive with a root, a share, or a
// device or verbatim prefix.
bool is_absolute_path(std::string_view path);

enum class LetterCase { Sensitive, Insensitive };

// True when every component of `base` equals the component of `path` at the same place.
bool path_starts_with(std::string_view path, std::string_view base,
                      LetterCase letter_case = LetterCase::Sensitive);
// True when both paths have the same components.
bool same_path(std::string_view a, std::string_view b, LetterCase letter_case = LetterCase::Sensitive);

// Byte-wise equality where only the letters A-Z and a-z match across case.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace kavrel
