/*
 * Builds the list of values describing the installation to Windows; writing them to the registry
 * is left to the caller. The uninstall command is quoted because the folder may contain spaces.
 */
#include "engine/integration/uninstall_entry.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "engine/folders/install_folder.hpp"
#include "engine/paths/path_rules.hpp"

namespace kavrel {

std::vector<RegistryValue> uninstall_entry_values(std::string_view folder, std::uint64_t size_kib) {
    const std::uint64_t largest = 0xFFFFFFFFu;
    // EstimatedSize is a 32-bit number of KiB, so larger sizes are capped instead of wrapping:
    // 4294967296 is stored as 4294967295, not 0.
    const auto estimated_size = static_cast<std::uint32_t>(std::min(size_kib, largest));
    return {
        {"DisplayName", std::string(kDisplayName)},
        {"DisplayVersion", std::string(kDisplayVersion)},
        {"Publisher", std::string(kPublisher)},
        {"DisplayIcon", join_path(folder, kProgramFileName)},
        {"InstallLocation", std::string(folder)},
        {"UninstallString",
         fmt::format("\"{}\" --desinstalar", join_path(folder, "desinstalar.exe"))},
        {"NoModify", std::uint32_t{1}},
        {"NoRepair", std::uint32_t{1}},
        {"EstimatedSize", estimated_size},
    };
}

}  // namespace kavrel
