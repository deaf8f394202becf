#pragma once
// The window-creation callable: fonts, dark look, logo texture and the state record with its
// first screen, as the shell's application object.

#include <memory>

#include "shell/shell.hpp"
#include "window_services.hpp"

namespace kavrel {

// Called once by the shell, on its thread, before the first frame. `services` outlives the loop.
std::unique_ptr<shell::App> create_app(shell::Context& context, bool removal_mode,
                                       WindowServices& services);

}  // namespace kavrel
