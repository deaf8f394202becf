#pragma once
// The outcome of an install or removal step: success, or a finished user-facing message.

#include <functional>
#include <string>
#include <utility>

namespace kavrel {

class StepResult {
public:
    static StepResult success() { return StepResult(true, {}); }
    static StepResult failure(std::string message) { return StepResult(false, std::move(message)); }

    bool ok() const { return ok_; }
    // The message of a failure; empty on success.
    const std::string& message() const { return message_; }

private:
    StepResult(bool ok, std::string message) : ok_(ok), message_(std::move(message)) {}
    bool ok_;
    std::string message_;
};

// Receives the install step's progress, a fraction from 0 to 1, on the step's own thread.
using ProgressCallback = std::function<void(float)>;

}  // namespace kavrel
