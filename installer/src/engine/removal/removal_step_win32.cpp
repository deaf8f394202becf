#include "engine/files/file_error.hpp"
#include "engine/files/file_system.hpp"
#include "engine/folders/install_folder.hpp"
#include "engine/integration/integration.hpp"
#include "engine/install/old_copies.hpp"
#include "engine/paths/path_rules.hpp"
#include "engine/removal/removal_list.hpp"
#include "engine/removal/removal_step.hpp"
#include "engine/common/text_encoding.hpp"

namespace kavrel {
namespace {

// Failures of a deletion that mean the file is already gone.
bool means_gone(const SystemError& error) {
    constexpr std::uint32_t kGone[] = {2, 3, 15, 53, 67};  // file, path, drive, net path, net name
    for (const std::uint32_t code : kGone) {
        if (error.code == code) return true;
    }
    return false;
}

// The list's text; empty when it is missing, unreadable or not UTF-8.
std::string read_list(const std::string& path) {
    auto text = read_whole_file(path);
    if (!text.ok() || !is_valid_utf8(text.value())) return std::string();
    return std::move(text.value());
}

}  // namespace

StepResult remove_own_installation(SelfDelete self_delete) {
    const auto folder = own_install_folder();
    if (!folder) return StepResult::failure("pasta do programa não encontrada");
    return run_removal(*folder, self_delete);
}

void schedule_own_self_delete() {
    if (const auto folder = own_install_folder()) schedule_self_delete(*folder);
}

StepResult run_removal(const std::string& folder, SelfDelete self_delete) {
    const std::string program = join_path(folder, kProgramFileName);
    if (const auto error = delete_file(program); error && !means_gone(*error)) {
        return StepResult::failure(file_error_text(program, *error));
    }
    unregister_integration();

    const std::string list = join_path(folder, "instalados.txt");
    for (const ListedRemoval& removal : listed_removals(folder, read_list(list))) {
        delete_file(removal.path);
        if (removal.emptied_folder) remove_empty_folder(*removal.emptied_folder);
    }
    delete_file(list);
    remove_old_copies(folder);
    if (self_delete == SelfDelete::AtOnce) schedule_self_delete(folder);
    return StepResult::success();
}

}  // namespace kavrel
