/*
 * Implements the channel as one mutex-guarded state shared by both ends. Each end clears its own
 * held flag when it is destroyed or assigned over, and the other end reads that flag to learn that
 * its peer is gone. An end that was moved from has no state and acts as closed.
 */
#include "result_channel.hpp"

#include <deque>
#include <mutex>

namespace kavrel {

// All fields are read and written under the mutex; the shared_ptr keeps them alive until both ends
// are gone.
struct ResultChannelState {
    std::mutex mutex;
    std::deque<StepResult> queue;
    bool sender_held = true;
    bool receiver_held = true;
};

std::pair<ResultSender, ResultReceiver> make_result_channel() {
    auto state = std::make_shared<ResultChannelState>();
    return {ResultSender(state), ResultReceiver(state)};
}

// ---- sending end ----

ResultSender::ResultSender(std::shared_ptr<ResultChannelState> state) : state_(std::move(state)) {}

ResultSender& ResultSender::operator=(ResultSender&& other) noexcept {
    if (this != &other) {
        // The old channel must be marked closed first, or its other end would go on seeing this
        // one as held.
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

ResultSender::~ResultSender() { release(); }

// Leaves state_ set, so the lock is released before the last owner can destroy the mutex.
void ResultSender::release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_held = false;
}

std::optional<StepResult> ResultSender::send(StepResult value) {
    if (!state_) return value;
    std::lock_guard lock(state_->mutex);
    // Checked under the same lock as the push, so a value cannot slip in after the receiver has
    // cleared the queue.
    if (!state_->receiver_held) return value;
    state_->queue.push_back(std::move(value));
    return std::nullopt;
}

// ---- receiving end ----

ResultReceiver::ResultReceiver(std::shared_ptr<ResultChannelState> state)
    : state_(std::move(state)) {}

ResultReceiver& ResultReceiver::operator=(ResultReceiver&& other) noexcept {
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

ResultReceiver::~ResultReceiver() { release(); }

void ResultReceiver::release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_held = false;
    // Nobody can take them any more.
    state_->queue.clear();
}

ResultReceiver::Received ResultReceiver::try_receive() {
    if (!state_) return {Status::Disconnected, std::nullopt};
    std::lock_guard lock(state_->mutex);
    // The queue comes before the sender's flag: a worker that sends and ends at once still
    // delivers its result, and only the next call reports Disconnected.
    if (!state_->queue.empty()) {
        Received received{Status::Received, std::move(state_->queue.front())};
        state_->queue.pop_front();
        return received;
    }
    return {state_->sender_held ? Status::Empty : Status::Disconnected, std::nullopt};
}

}  // namespace kavrel
