#pragma once
// The fuzz targets' judge of where an accepted path leads. It reads Windows path text on its own,
// apart from the engine's path code that the targets exercise, and stops the process with a
// message (a finding for libFuzzer) when a path leaves its install folder.

#include <array>
#include <string>
#include <string_view>

namespace kavrel::fuzz {

// Install folders of the forms the engine accepts: a drive path, one with a trailing separator
// and "/" between names, a share.
inline constexpr std::array<std::string_view, 3> kInstallFolders = {
    "C:\\Users\\ana\\AppData\\Local\\Programs\\Kavrel Plenara",
    "D:/Apps/Kavrel Plenara/",
    "\\\\server\\share\\Kavrel Plenara",
};

enum class Inside { Strictly, OrSame };

// True when `path` names something below `folder` (a drive path "X:\..." or a share
// "\\server\share\..."): the same drive or share and the folder's names, ASCII letters matched in
// either case as Windows does, then at least one more name unless OrSame, and no ".." anywhere
// after the prefix.
bool lies_inside(std::string_view folder, std::string_view path, Inside inside);

// Stops the process unless the path lies strictly inside the folder; `what` names the input.
void expect_strictly_inside(std::string_view folder, std::string_view path, std::string_view what);

// Stops the process unless an archive entry's accepted relative path, joined to each install
// folder as the install step joins it, stays inside it: a file strictly inside, a directory inside
// or the folder itself. The relative path itself has names only, between single "\".
void expect_entry_inside(std::string_view name, const std::string& relative, bool directory);

}  // namespace kavrel::fuzz
