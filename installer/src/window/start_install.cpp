#include "start_install.hpp"

#include <memory>
#include <string>
#include <utility>

#include "engine/folders/install_folder.hpp"
#include "white_space.hpp"

namespace kavrel {

void start_install(InstallerApp& app, WindowServices& services,
                   const RequestRepaint& request_repaint) {
    auto [sender, receiver] = make_result_channel();
    auto cell = std::make_shared<ProgressCell>();
    std::string folder = services.steps.absolute_folder(
        normalize_install_folder(std::string(trim_white_space(app.folder))));

    // The worker's own copies: it never reads the record, which the window may change meanwhile.
    auto input = std::make_shared<WorkerInput>(
        WorkerInput{std::move(sender), folder, cell, request_repaint, app.create_desktop_shortcut});
    app.folder = std::move(folder);

    WindowSteps& steps = services.steps;
    const auto failure =
        services.spawn_thread([input, &steps] { install_worker(std::move(*input), steps); });
    if (failure) stop_abnormally(steps, "failed to spawn thread: " + *failure);

    app.screen = Installing{std::move(cell), std::move(receiver)};
}

}  // namespace kavrel
