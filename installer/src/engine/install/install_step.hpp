#pragma once
// The install step (also used for updates) and the embedded package's check.

#include <string>

#include "engine/common/step_result.hpp"

namespace kavrel {

// True when the embedded package opens and holds at least one entry.
bool package_is_usable();

// Extracts the embedded package into the folder, copies the running program to
// "desinstalar.exe", writes "instalados.txt" and registers the Windows integration.
StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                       const ProgressCallback& progress);

}  // namespace kavrel
