#pragma once
// Silent mode: runs the chosen step on the calling thread and reports through the result file,
// standard error and the exit status.

#include "arguments.hpp"
#include "setup_steps.hpp"

namespace kavrel {

inline constexpr int kUpdateRetries = 120;
inline constexpr std::chrono::milliseconds kUpdateRetryPause{500};

// The progress callable of the silent modes: it does nothing.
void no_progress(float fraction);

// Runs silent mode and gives the exit status (0 success, 1 failure).
int run_silent_mode(const Arguments& arguments, SetupSteps& steps);

}  // namespace kavrel
