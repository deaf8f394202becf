#include "silent_mode.hpp"

#include "engine/folders/install_folder.hpp"

namespace kavrel {
namespace {

bool reports_file_in_use(const StepResult& result) {
    return !result.ok() && result.message().find("em uso") != std::string::npos;
}

StepResult run_update(const Arguments& arguments, SetupSteps& steps, const std::string& folder) {
    const bool open_after = has_switch(arguments, "--abrir");
    const bool keep_desktop = steps.desktop_shortcut_exists();
    StepResult result = steps.run_install(folder, keep_desktop, no_progress);
    for (int retry = 0; retry < kUpdateRetries && reports_file_in_use(result); ++retry) {
        steps.pause(kUpdateRetryPause);
        result = steps.run_install(folder, keep_desktop, no_progress);
    }
    if (result.ok() && open_after) steps.launch_program(folder);
    return result;
}

}  // namespace

void no_progress(float) {}

int run_silent_mode(const Arguments& arguments, SetupSteps& steps) {
    // The folder is settled first, also for a removal, which does not use it.
    const auto given = switch_value(arguments, "--pasta");
    const std::string folder = steps.absolute_folder(
        given ? normalize_install_folder(*given) : steps.default_install_folder());

    StepResult result = StepResult::success();
    if (removal_mode(arguments)) {
        result = steps.remove_own_installation(SelfDelete::AtOnce);
    } else if (has_switch(arguments, "--atualizacao")) {
        result = run_update(arguments, steps, folder);
    } else {
        result = steps.run_install(folder, true, no_progress);
    }

    if (const auto result_path = switch_value(arguments, "--resultado")) {
        steps.write_result_file(*result_path,
                                result.ok() ? std::string("ok\n") : "erro\n" + result.message() + "\n");
    }
    if (result.ok()) return 0;
    steps.write_standard_error(result.message() + "\n");
    return 1;
}

}  // namespace kavrel
