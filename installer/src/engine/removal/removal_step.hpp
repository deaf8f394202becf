#pragma once
// The removal step: takes the installation that holds the running program off the machine.

#include <string>

#include "engine/common/step_result.hpp"

namespace kavrel {

// Removes the installation in the folder of the running executable.
StepResult remove_own_installation();

// Removes the installation in the folder: program first, integration, listed files, list and
// old copies, then the delayed deletion of the uninstaller and the folder.
StepResult run_removal(const std::string& folder);

// Starts the hidden command that deletes the uninstaller and the empty folder a little later.
void schedule_self_delete(const std::string& folder);

}  // namespace kavrel
