#pragma once
// The per-user uninstall entry: its key under HKEY_CURRENT_USER and its nine values.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/integration/registry_value.hpp"

namespace kavrel {

inline constexpr std::string_view kUninstallKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KavrelAtelo";
inline constexpr std::string_view kDisplayVersion = "0.6.3";
inline constexpr std::string_view kPublisher = "Ostrel Software";

// The values for an installation in the folder, in the order they are written.
std::vector<RegistryValue> uninstall_entry_values(std::string_view folder, std::uint64_t size_kib);

}  // namespace kavrel
