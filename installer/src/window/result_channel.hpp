#pragma once
// The one-way channel that carries the install step's result from the worker to the window: an
// unbounded queue with one sending and one receiving end, each move-only and owned by one thread.
// Neither end ever blocks; letting an end go is the only way to close it.

#include <memory>
#include <optional>
#include <utility>

#include "engine/common/step_result.hpp"

namespace kavrel {

struct ResultChannelState;

class ResultSender {
  public:
    explicit ResultSender(std::shared_ptr<ResultChannelState> state);
    ResultSender(ResultSender&&) noexcept = default;
    ResultSender& operator=(ResultSender&&) noexcept;
    ~ResultSender();

    // Queues the value; none on success, the value back when the receiving end is gone.
    std::optional<StepResult> send(StepResult value);

  private:
    void release();
    std::shared_ptr<ResultChannelState> state_;
};

class ResultReceiver {
  public:
    enum class Status { Received, Empty, Disconnected };
    struct Received {
        Status status;
        std::optional<StepResult> value;  // with Status::Received
    };

    explicit ResultReceiver(std::shared_ptr<ResultChannelState> state);
    ResultReceiver(ResultReceiver&&) noexcept = default;
    ResultReceiver& operator=(ResultReceiver&&) noexcept;
    ~ResultReceiver();

    // Takes the oldest queued value; Empty while the sending end is held, else Disconnected.
    Received try_receive();

  private:
    void release();
    std::shared_ptr<ResultChannelState> state_;
};

// A new channel: its sending and receiving ends.
std::pair<ResultSender, ResultReceiver> make_result_channel();

}  // namespace kavrel
