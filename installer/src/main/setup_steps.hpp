#pragma once
// What the command line asks of the rest of the program, behind one seam so that the dispatch
// can be driven against fakes: the window's engine calls and those of the silent modes. The real
// implementation is `windows_setup_steps()`.

#include <chrono>
#include <string>
#include <string_view>

#include "engine/common/step_result.hpp"
#include "window/window_steps.hpp"

namespace kavrel {

class SetupSteps : public WindowSteps {
public:
    virtual bool desktop_shortcut_exists() = 0;

    virtual void pause(std::chrono::milliseconds duration) = 0;
    // Creates or replaces the file with these bytes; a failure is dropped.
    virtual void write_result_file(const std::string& path, std::string_view content) = 0;
};

// The steps on Windows' own facilities.
SetupSteps& windows_setup_steps();

}  // namespace kavrel
