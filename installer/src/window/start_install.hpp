#pragma once
// "Instalar": fixes the install folder, starts the install worker and shows `Installing`.

#include "install_worker.hpp"
#include "installer_app.hpp"
#include "window_services.hpp"

namespace kavrel {

// Trims the folder field (Unicode White_Space), normalizes it, makes it absolute and writes it
// back; then starts a worker with a new channel and progress cell, and only then makes the
// screen `Installing`. A worker that cannot be started stops the process (status 101).
void start_install(InstallerApp& app, WindowServices& services,
                   const RequestRepaint& request_repaint);

}  // namespace kavrel
