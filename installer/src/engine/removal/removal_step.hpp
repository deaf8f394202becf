#pragma once
// The removal step: takes the installation that holds the running program off the machine.

#include <string>

#include "engine/common/step_result.hpp"

namespace kavrel {

// When a removal starts the delayed deletion of the uninstaller and the folder: at its end, or
// later by the caller (`schedule_own_self_delete`), once the caller no longer holds them open.
enum class SelfDelete { AtOnce, ByCaller };

// Removes the installation in the folder of the running executable.
StepResult remove_own_installation(SelfDelete self_delete = SelfDelete::AtOnce);

// Removes the installation in the folder: program first, integration, listed files, list and
// old copies, then (AtOnce) the delayed deletion of the uninstaller and the folder.
StepResult run_removal(const std::string& folder, SelfDelete self_delete = SelfDelete::AtOnce);

// The delayed deletion for the folder of the running executable; nothing when it is unknown.
void schedule_own_self_delete();

// Starts the hidden command that deletes the uninstaller and the empty folder a little later.
void schedule_self_delete(const std::string& folder);

}  // namespace kavrel
