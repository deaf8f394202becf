#pragma once
// Our writer of shell link (.lnk) files in the published MS-SHLLINK format. The bytes are
// portable (shortcut_writer.cpp); reading the target and writing the file is Windows only
// (shortcut_writer_win32.cpp).
//
// A link written here carries: the target's item ID list (My Computer, its drive, one item per
// folder, the file), the name, the relative path "./<file name>", the working folder and the icon
// location, with the target's size in the header. No arguments, no hot key, no extra data.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kavrel {

// The writer's own error text ("io:<system error text>" for a failed file or system operation).
struct ShellLinkError {
    std::string text;
};

// What the writer reads from the target file.
struct ShellLinkTarget {
    std::string full_path;         // as the system reports it
    std::uint32_t attributes = 0;  // the file's attributes
    std::uint64_t size = 0;        // in bytes
};

struct ShellLink {
    ShellLinkTarget target;
    std::string name;
    std::string working_folder;
    std::string icon_location;
};

// ---- bytes (portable) ----

// The item ID list of a file at a full drive path, without its leading size field.
std::variant<std::string, ShellLinkError> item_id_list(const ShellLinkTarget& target);
// The whole link file.
std::variant<std::string, ShellLinkError> shell_link_bytes(const ShellLink& link);

// ---- files (Windows only) ----

// Reads the target's attributes and size and asks the system for its full path.
std::variant<ShellLinkTarget, ShellLinkError> read_shell_link_target(std::string_view path);
// Writes the link file at the path, creating it or replacing its content.
std::optional<ShellLinkError> write_shell_link(std::string_view path, const ShellLink& link);

}  // namespace kavrel
