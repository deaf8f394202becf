#pragma once
// Window mode: builds the window options and hands the main thread to the window shell.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "arguments.hpp"
#include "setup_steps.hpp"
#include "window/logo_image.hpp"
#include "window/window_services.hpp"

namespace kavrel {

inline constexpr std::string_view kApplicationName = "Instalador do Kavrel Plenara";

// What the window shell receives to open the window.
struct WindowOptions {
    std::string title;
    float inner_width = 620.0f;
    float inner_height = 440.0f;
    std::shared_ptr<const LogoImage> icon;  // none: the window has no icon of its own
    bool centred = true;
};

WindowOptions window_options(bool removal_mode, std::optional<LogoImage> logo);

// The window side of the program, behind a seam for tests.
class WindowFrontEnd {
public:
    virtual ~WindowFrontEnd() = default;
    virtual std::optional<LogoImage> decode_logo() = 0;
    // The modal folder dialog: the folder picked, or none when cancelled.
    virtual std::optional<std::string> pick_folder() = 0;
    // Runs the shell's event loop until the window closes; a failure carries its description.
    virtual std::optional<std::string> run_shell(std::string_view application_name,
                                                 const WindowOptions& options, bool removal_mode,
                                                 WindowServices& services) = 0;
};

// The front end of this build.
WindowFrontEnd& default_window_front_end();

// Runs window mode and gives the exit status (0 after the loop, 1 when the shell cannot start).
// After a removal from the window, the delayed deletion of the uninstaller starts once the loop
// has ended.
int run_window_mode(const Arguments& arguments, WindowFrontEnd& front_end, SetupSteps& steps);

}  // namespace kavrel
