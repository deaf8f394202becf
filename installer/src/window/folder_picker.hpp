#pragma once
// The system's folder dialog. Windows only.

#include <optional>
#include <string>

namespace kavrel {

// Shows the dialog for one folder, with no title, starting folder or owner window, and blocks
// until it closes: the folder picked, or none when it was cancelled or could not be shown.
std::optional<std::string> pick_folder_dialog();

}  // namespace kavrel
