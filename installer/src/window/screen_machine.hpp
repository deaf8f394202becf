#pragma once
// The state machine between the six screens, apart from their drawing. A frame polls the worker,
// has the layout draw the screen as it stands, then acts on the clicks that the layout reports:
// a screen that a click replaces is drawn from the next frame on.

#include <string>

#include "install_worker.hpp"
#include "installer_app.hpp"
#include "window_services.hpp"

namespace kavrel {

// The buttons clicked in one frame, as the layout reports them.
struct Clicks {
    bool change_folder = false;  // "Alterar…"
    bool install = false;        // "Instalar" (only while enabled)
    bool cancel = false;         // "Cancelar"
    bool finish = false;         // "Concluir"
    bool remove = false;         // "Remover"
    bool retry = false;          // "Tentar de novo"
    bool close = false;          // "Fechar"
};

// Lays out the current screen of the record; binds the folder field and the options to it.
class ScreenLayout {
  public:
    virtual ~ScreenLayout() = default;
    virtual Clicks draw(InstallerApp& app, WindowServices& services) = 0;
};

// On `Installing`: a result that has arrived replaces the screen (`Installed`, or `Failed` with
// the message); nothing received keeps it.
void poll_install(InstallerApp& app);

// Carries out the clicks for the screen that was drawn; true when the window is to close.
bool apply_clicks(InstallerApp& app, const Clicks& clicks, WindowServices& services,
                  const RequestRepaint& request_repaint);

// One frame: poll, draw, act. True when the window is to close.
bool run_frame(InstallerApp& app, ScreenLayout& layout, WindowServices& services,
               const RequestRepaint& request_repaint);

// The progress bar's text: the whole part of the fraction (limited to 0 … 1) × 100, then "%".
std::string progress_text(float fraction);

}  // namespace kavrel
