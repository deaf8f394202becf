/*
 * Builds the starting state; a default Screen holds ChooseFolder, its first alternative.
 */
#include "installer_app.hpp"

namespace kavrel {

InstallerApp new_installer_app(bool removal_mode, WindowSteps& steps) {
    InstallerApp app;
    if (removal_mode) app.screen = ConfirmRemoval{};
    app.folder = steps.default_install_folder();
    return app;
}

}  // namespace kavrel
