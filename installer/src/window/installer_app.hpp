#pragma once
// The setup window's state record: one per process, made once before the first frame and then
// touched only on the main thread. Nothing of it comes from an earlier run or is saved.

#include <string>

#include "screen.hpp"
#include "window_steps.hpp"

namespace kavrel {

struct InstallerApp {
    Screen screen;
    // The install-folder field, UTF-8. Rewritten by the picker and by "Instalar".
    std::string folder;
    bool create_desktop_shortcut = true;  // "Criar atalho na Área de Trabalho"
    bool open_after_install = true;       // "Abrir o Kavrel Plenara agora"
};

// The record as the window starts: the removal question or the folder screen, the default
// install folder in the field, both options on.
InstallerApp new_installer_app(bool removal_mode, WindowSteps& steps);

}  // namespace kavrel
