#include <windows.h>

#include "engine/paths/path_rules.hpp"
#include "engine/launch/process_start.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/removal/self_delete_command.hpp"
#include "engine/common/win32_text.hpp"

namespace kavrel {
namespace {

std::vector<std::u16string> own_environment() {
    std::vector<std::u16string> entries;
    wchar_t* block = GetEnvironmentStringsW();
    if (block == nullptr) return entries;
    for (const wchar_t* entry = block; *entry != L'\0'; entry += wcslen(entry) + 1) {
        entries.emplace_back(reinterpret_cast<const char16_t*>(entry), wcslen(entry));
    }
    FreeEnvironmentStringsW(block);
    return entries;
}

}  // namespace

void schedule_self_delete(const std::string& folder) {
    // cmd by its full path, started in the system folder: never a planted copy, and never a
    // current folder that would keep the install folder from going.
    const auto system = system_folder();
    if (!system) return;
    const SelfDeleteCommand command = self_delete_command(folder);
    ProcessStart start;
    start.program = join_path(*system, "cmd.exe");
    start.arguments = "/C " + command.text;
    start.working_folder = *system;
    start.environment =
        environment_block(own_environment(), command.variables, command.hidden_variables);
    start.hidden = true;
    start_detached(start);
}

}  // namespace kavrel
