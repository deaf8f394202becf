#pragma once
// The install step over any package: the portable body of run_install, which hands it the
// embedded package and the Windows integration. Tests and the benchmark call it directly.

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "engine/common/step_result.hpp"

namespace kavrel {

// Registers the installed application (shortcuts, uninstall entry, associations); the last step.
using RegisterIntegration = std::function<StepResult(
    const std::string& folder, bool create_desktop_shortcut, std::uint64_t size_kib)>;

// True when the package opens as an archive and holds at least one entry.
bool package_has_entries(std::span<const std::uint8_t> package);

// Extracts the package into the folder, copies the running program to "desinstalar.exe", writes
// "instalados.txt" and calls `register_integration`; stops at the first failure with its message.
StepResult install_package(std::span<const std::uint8_t> package, const std::string& folder,
                           bool create_desktop_shortcut, const ProgressCallback& progress,
                           const RegisterIntegration& register_integration);

// The progress reported after the entry at `index` of `count`: (index + 1) / count * 0.9, each
// step in 32-bit floats.
float entry_progress(std::uint64_t index, std::uint64_t count);

}  // namespace kavrel
