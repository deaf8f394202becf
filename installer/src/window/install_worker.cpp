/*
 * Runs the install step and turns every outcome it can into one StepResult for the window.
 * Progress goes through the shared cell, the result through the channel, and a repaint request
 * follows each of them.
 */
#include "install_worker.hpp"

#include <exception>

namespace kavrel {
namespace {

constexpr const char* kUnexpectedFailure = "erro inesperado na instalação";

// Building the failure text can itself throw; install_worker's outer catch covers that.
StepResult run_install_catching(const WorkerInput& input, WindowSteps& steps) {
    try {
        return steps.run_install(input.folder, input.create_desktop_shortcut,
                                 report_progress(input.progress, input.request_repaint));
    } catch (const std::exception& error) {
        return StepResult::failure(std::string(kUnexpectedFailure) + ": " + error.what());
    } catch (...) {
        return StepResult::failure(kUnexpectedFailure);
    }
}

}  // namespace

ProgressCallback report_progress(std::shared_ptr<ProgressCell> cell,
                                 RequestRepaint request_repaint) {
    return [cell = std::move(cell), request_repaint = std::move(request_repaint)](float fraction) {
        cell->store(fraction);
        request_repaint();
    };
}

// `input` is taken by value, so its sender is released even when nothing was sent, and the
// receiver then reads Disconnected instead of waiting.
void install_worker(WorkerInput input, WindowSteps& steps) {
    // Nothing may escape a thread's body: the process would stop.
    try {
        StepResult result = run_install_catching(input, steps);
        input.sender.send(std::move(result));
        // Comes after the send, so that the requested frame finds the result queued.
        input.request_repaint();
    } catch (...) {
    }
}

}  // namespace kavrel
