#pragma once
// What the command line asks of the rest of the program, behind one seam so that the dispatch
// can be driven against fakes. The real implementation is `windows_setup_steps()`.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "engine/common/step_result.hpp"

namespace kavrel {

class SetupSteps {
public:
    virtual ~SetupSteps() = default;

    virtual std::string default_install_folder() = 0;
    // Makes a normalized folder absolute against the current folder.
    virtual std::string absolute_folder(std::string folder) = 0;
    virtual StepResult remove_own_installation() = 0;
    virtual bool desktop_shortcut_exists() = 0;
    virtual StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                                   const ProgressCallback& progress) = 0;
    virtual void launch_program(const std::string& folder) = 0;

    virtual void pause(std::chrono::milliseconds duration) = 0;
    // Creates or replaces the file with these bytes; a failure is dropped.
    virtual void write_result_file(const std::string& path, std::string_view content) = 0;
    virtual void write_standard_error(std::string_view text) = 0;
};

// The steps on Windows' own facilities.
SetupSteps& windows_setup_steps();

}  // namespace kavrel
