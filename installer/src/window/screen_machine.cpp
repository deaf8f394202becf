/*
 * Moves the installer from screen to screen, one frame at a time. `run_frame` first takes in a
 * finished install, then has the layout draw, then passes the reported clicks to the handler of
 * the current screen. `app.screen` is the shared state: handlers replace it to change screens, and
 * their boolean result asks for the window to close.
 */
#include "screen_machine.hpp"

#include <algorithm>

#include "engine/folders/install_folder.hpp"
#include "start_install.hpp"

namespace kavrel {
namespace {

bool choose_folder(InstallerApp& app, const Clicks& clicks, WindowServices& services,
                   const RequestRepaint& request_repaint) {
    if (clicks.change_folder && services.pick_folder) {
        // A cancelled dialog leaves the folder as it was. This runs before the install click is
        // handled, so an install in the same frame uses the folder just picked.
        if (const auto picked = services.pick_folder()) {
            app.folder = normalize_install_folder(*picked);
        }
    }
    if (clicks.install) start_install(app, services, request_repaint);
    return clicks.cancel;
}

bool installed(InstallerApp& app, const Clicks& clicks, WindowServices& services) {
    if (!clicks.finish) return false;
    if (app.open_after_install) services.steps.launch_program(app.folder);
    return true;
}

bool confirm_removal(InstallerApp& app, const Clicks& clicks, WindowServices& services) {
    if (clicks.remove) {
        const StepResult result = services.steps.remove_own_installation(SelfDelete::ByCaller);
        if (result.ok()) {
            // The removal was told to leave the uninstaller's own deletion to the caller; this
            // flag records that it is still owed. A failed removal leaves it unset.
            services.self_delete_due = true;
            app.screen = Removed{};
        } else {
            app.screen = Failed{result.message()};
        }
    }
    return clicks.cancel;
}

bool failed(InstallerApp& app, const Clicks& clicks) {
    if (clicks.retry) app.screen = ChooseFolder{};
    return clicks.close;
}

}  // namespace

void poll_install(InstallerApp& app) {
    auto* installing = std::get_if<Installing>(&app.screen);
    if (installing == nullptr) return;
    auto received = installing->result_receiver.try_receive();
    if (received.status != ResultReceiver::Status::Received) return;
    if (received.value->ok()) {
        // The assignment destroys the `Installing` value, so `installing` dangles from here on;
        // the result is read from the local `received`.
        app.screen = Installed{};
    } else {
        app.screen = Failed{received.value->message()};
    }
}

bool apply_clicks(InstallerApp& app, const Clicks& clicks, WindowServices& services,
                  const RequestRepaint& request_repaint) {
    // A reference, not a copy: a handler may change the screen behind it. Returning straight after
    // one handler keeps the same clicks from being applied to the new screen.
    const Screen& drawn = app.screen;
    if (std::holds_alternative<ChooseFolder>(drawn)) {
        return choose_folder(app, clicks, services, request_repaint);
    }
    if (std::holds_alternative<Installed>(drawn)) return installed(app, clicks, services);
    if (std::holds_alternative<ConfirmRemoval>(drawn))
        return confirm_removal(app, clicks, services);
    if (std::holds_alternative<Removed>(drawn)) return clicks.close;
    if (std::holds_alternative<Failed>(drawn)) return failed(app, clicks);
    return false;  // `Installing` has no buttons
}

bool run_frame(InstallerApp& app, ScreenLayout& layout, WindowServices& services,
               const RequestRepaint& request_repaint) {
    poll_install(app);
    const Clicks clicks = layout.draw(app, services);
    return apply_clicks(app, clicks, services, request_repaint);
}

std::string progress_text(float fraction) {
    // In 32-bit floats, as the bar computes it: 0.9f × 100 gives 90, not 89.
    const float percent = std::clamp(fraction, 0.0f, 1.0f) * 100.0f;
    // The cast cuts off the fraction, so 0.999 shows as 99% rather than 100%.
    return std::to_string(static_cast<int>(percent)) + "%";
}

}  // namespace kavrel
