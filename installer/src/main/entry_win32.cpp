// Process entry: reads the command line once and runs silent mode or window mode.

#include <windows.h>

#include "engine/common/win32_text.hpp"
#include "silent_mode.hpp"
#include "window_mode.hpp"

int wmain(int argc, wchar_t** argv) {
    kavrel::Arguments arguments;
    arguments.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) arguments.push_back(kavrel::from_wide(argv[i]));

    kavrel::SetupSteps& steps = kavrel::windows_setup_steps();
    if (kavrel::has_switch(arguments, "--silencioso")) {
        return kavrel::run_silent_mode(arguments, steps);
    }
    return kavrel::run_window_mode(arguments, kavrel::default_window_front_end(), steps);
}
