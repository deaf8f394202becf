#pragma once
// Starts the installed application and lets it run on its own. Windows only.

#include <string>

namespace kavrel {

// Starts "kavrel-atelo.exe" in the folder, with the folder as its current folder; when that
// fails, asks the shell (explorer.exe) to open it. Nothing is reported.
void launch_program(const std::string& folder);

}  // namespace kavrel
