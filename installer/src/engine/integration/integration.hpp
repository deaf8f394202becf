#pragma once
// The installed application's place in the user's Windows account: shortcuts, uninstall entry
// and file associations, all under the current user. Windows only.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/common/step_result.hpp"

namespace kavrel {

// Writes the shortcuts, the uninstall entry and the file associations for the install folder.
StepResult register_integration(const std::string& folder, bool create_desktop_shortcut,
                                std::uint64_t size_kib);

// True when a Desktop shortcut of either display name exists.
bool desktop_shortcut_exists();

// Removes what register_integration wrote; every failure is ignored.
void unregister_integration();

}  // namespace kavrel
