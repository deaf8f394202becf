#pragma once
// The install worker: runs the install step on a thread of its own, reports its progress into a
// shared cell with a repaint request after every store, and sends its one result back.

#include <functional>
#include <memory>
#include <string>

#include "progress_cell.hpp"
#include "result_channel.hpp"
#include "window_steps.hpp"

namespace kavrel {

// Asks the window for a frame; callable from any thread. Copies share the window.
using RequestRepaint = std::function<void()>;

// What the worker is given and releases when it ends.
struct WorkerInput {
    ResultSender sender;
    std::string folder;
    std::shared_ptr<ProgressCell> progress;
    RequestRepaint request_repaint;
    bool create_desktop_shortcut = true;
};

// The progress callable of the window: stores the fraction, then requests a repaint, so the
// frame that the request brings finds the new fraction.
ProgressCallback report_progress(std::shared_ptr<ProgressCell> cell,
                                 RequestRepaint request_repaint);

// The worker's body: the install step, its result sent (dropped when the window is gone), one
// more repaint request. An exception out of the step is reported as the step's failure.
void install_worker(WorkerInput input, WindowSteps& steps);

}  // namespace kavrel
