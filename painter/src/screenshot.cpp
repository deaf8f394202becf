#include "painter/screenshot.hpp"

#include <utility>

namespace kavrel::painter {

ScreenshotRequest::ScreenshotRequest(ScreenshotReceiver receiver)
    : receiver_(std::move(receiver)) {}

void ScreenshotRequest::set_receiver(ScreenshotReceiver receiver) {
    const std::lock_guard lock(mutex_);
    receiver_ = std::move(receiver);
}

void ScreenshotRequest::deliver(SharedScreenshotImage image) {
    ScreenshotReceiver receiver;
    {
        const std::lock_guard lock(mutex_);
        receiver = std::exchange(receiver_, nullptr);
    }
    // The receiver runs outside the lock so that it may make or touch requests itself.
    if (receiver) receiver(std::move(image));
}

}  // namespace kavrel::painter
