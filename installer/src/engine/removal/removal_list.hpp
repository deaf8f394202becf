#pragma once
// What the removal step deletes from "instalados.txt": the lines read, filtered and joined with
// the install folder. Pure text: nothing here touches the file system.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel {

// One listed file to delete, and the folder to try to remove after it when it became empty.
struct ListedRemoval {
    std::string path;
    std::optional<std::string> emptied_folder;
};

// The lines of the list: split at "\n", a "\r" before it dropped, no line after a final "\n".
std::vector<std::string_view> list_lines(std::string_view text);

// The line joined with the folder the way a path is pushed onto another: an absolute line, or
// one that starts with a drive, takes the folder's place; one that starts with a separator keeps
// only the folder's prefix; any other is appended.
std::string push_path(std::string_view folder, std::string_view line);

// The removals that the list's text asks for in the folder, in list order. Skipped: empty lines,
// "desinstalar.exe", lines with ".." anywhere, and lines that do not name something strictly
// inside the folder.
std::vector<ListedRemoval> listed_removals(std::string_view folder, std::string_view text);

}  // namespace kavrel
