#pragma once
// The user's known folders as the system reports them. Windows only.

#include <optional>
#include <string>

namespace kavrel {

enum class KnownFolder { LocalAppData, RoamingAppData, Desktop };

// The folder's path; none when the system cannot resolve it.
std::optional<std::string> known_folder_path(KnownFolder folder);
// The temporary-files folder (GetTempPath2W where the system has it, else GetTempPathW), with its
// trailing separator; none when both fail.
std::optional<std::string> temp_folder_path();

}  // namespace kavrel
