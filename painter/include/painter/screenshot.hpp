#pragma once
// Screenshot requests of the GUI toolkit and the images delivered to them.
//
// The window shell makes a request with a one-shot receiver and hands it to frame painting in
// the frame's ScreenshotRequests. Once the frame's pixels have been read back, the painter
// delivers one shared image to every request of the list, on whichever thread the GPU layer
// completes the read-back. A request that is dropped undelivered never runs its receiver.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "painter/toolkit_output.hpp"

namespace kavrel::painter {

// A captured frame: RGBA pixels (premultiplied alpha, no conversion of the values), rows from the
// top, and the size of the frame it was taken of.
struct ScreenshotImage {
    ColorImage image;
    std::array<float, 2> source_size{};
};

using SharedScreenshotImage = std::shared_ptr<const ScreenshotImage>;

// Runs at most once, with the delivered image.
using ScreenshotReceiver = std::function<void(SharedScreenshotImage)>;

// One request; shared between the toolkit and the painter, guarded by its own lock.
class ScreenshotRequest {
  public:
    ScreenshotRequest() = default;
    explicit ScreenshotRequest(ScreenshotReceiver receiver);

    // Sets (or replaces) the receiver that the next delivery runs.
    void set_receiver(ScreenshotReceiver receiver);
    // The toolkit's screenshot delivery: takes the receiver out under the lock and runs it with
    // the image outside it; when the receiver was already taken, the image reference is dropped.
    void deliver(SharedScreenshotImage image);

  private:
    std::mutex mutex_;
    ScreenshotReceiver receiver_;
};

using ScreenshotRequestHandle = std::shared_ptr<ScreenshotRequest>;

// The requests of one frame, in the order they were made.
using ScreenshotRequests = std::vector<ScreenshotRequestHandle>;

}  // namespace kavrel::painter
