#pragma once
// Where the application lives: the proposed install folder, the normalization of a folder that a
// user named, and the folder of the running executable.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace kavrel {

inline constexpr std::string_view kDisplayName = "Kavrel Plenara";
inline constexpr std::string_view kEarlierDisplayName = "Kavrel Atelo";
inline constexpr std::string_view kProgramFileName = "kavrel-atelo.exe";

// The folder itself when its last name is either display name (ASCII case ignored), else the
// folder joined with "Kavrel Plenara".
std::string normalize_install_folder(std::string folder);

// The default folder under `base_folder`: Programs\Kavrel Atelo when it holds the program file
// (as `is_file` tells), else Programs\Kavrel Plenara.
std::string default_install_folder_under(std::string_view base_folder,
                                         const std::function<bool(const std::string&)>& is_file);

// The default folder under the user's local application data (the temporary-files folder when
// that cannot be resolved). Windows only.
std::string default_install_folder();

// The folder that holds the running executable; none when it cannot be told. Windows only.
std::optional<std::string> own_install_folder();

}  // namespace kavrel
