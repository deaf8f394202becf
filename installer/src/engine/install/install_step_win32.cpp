/*
 * Binds the portable install step to this build: both functions hand on the embedded PAYLOAD, and
 * run_install adds register_integration as the callback for the Windows side.
 */
#include "engine/install/install_package.hpp"
#include "engine/install/install_step.hpp"
#include "engine/integration/integration.hpp"
#include "engine/install/payload.hpp"

namespace kavrel {

bool package_is_usable() { return package_has_entries(PAYLOAD); }

StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                       const ProgressCallback& progress) {
    return install_package(PAYLOAD, folder, create_desktop_shortcut, progress,
                           register_integration);
}

}  // namespace kavrel
