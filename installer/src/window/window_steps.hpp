#pragma once
// What the setup window asks of the setup engine, behind one seam so that the screens and the
// install worker can be driven against fakes. The process entry's `SetupSteps` extends it.

#include <string>
#include <string_view>

#include "engine/common/step_result.hpp"
#include "engine/removal/removal_step.hpp"

namespace kavrel {

class WindowSteps {
  public:
    virtual ~WindowSteps() = default;

    virtual std::string default_install_folder() = 0;
    // Makes a normalized folder absolute against the current folder.
    virtual std::string absolute_folder(std::string folder) = 0;
    // True when the embedded package opens and holds at least one entry.
    virtual bool package_is_usable() = 0;
    // Called on the install worker's thread; `progress` too.
    virtual StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                                   const ProgressCallback& progress) = 0;
    virtual StepResult remove_own_installation(SelfDelete self_delete) = 0;
    // Starts the delayed deletion that a removal with SelfDelete::ByCaller left out.
    virtual void schedule_self_delete() = 0;
    virtual void launch_program(const std::string& folder) = 0;
    // The program's standard error, or its caller's console; any thread.
    virtual void write_standard_error(std::string_view text) = 0;
};

}  // namespace kavrel
