/*
 * Supplies the embedded PAYLOAD to the portable package functions, with register_integration as
 * the callback through which install_package reaches the Windows account.
 */
#include "install_package.hpp"
#include "install_step.hpp"
#include "integration.hpp"
#include "payload.hpp"

namespace kavrel {

bool package_is_usable() { return package_has_entries(PAYLOAD); }

StepResult run_install(const std::string& folder, bool create_desktop_shortcut,
                       const ProgressCallback& progress) {
    return install_package(PAYLOAD, folder, create_desktop_shortcut, progress,
                           register_integration);
}

}  // namespace kavrel
