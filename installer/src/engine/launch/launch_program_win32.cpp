#include "engine/folders/install_folder.hpp"
#include "engine/launch/launch_program.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/launch/process_start.hpp"

namespace kavrel {

void launch_program(const std::string& folder) {
    const std::string program = join_path(folder, kProgramFileName);
    ProcessStart start;
    start.program = program;
    start.working_folder = folder;
    if (start_detached(start)) return;
    // explorer.exe by its full path, so that no planted copy beside the setup program runs.
    const auto windows = windows_folder();
    if (!windows) return;
    ProcessStart shell;
    shell.program = join_path(*windows, "explorer.exe");
    shell.arguments = quote_argument(program);
    start_detached(shell);
}

}  // namespace kavrel
