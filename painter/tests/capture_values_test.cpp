// Screen capture without a device: the read-back buffer's size, de-padding and channel order,
// the request's one-shot delivery, and a failed mapping.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter/screenshot.hpp"

namespace kavrel::painter {
namespace {

// Takes ints because std::byte has no implicit conversion from them; the values must lie in 0 to
// 255.
std::vector<std::byte> bytes(std::initializer_list<int> values) {
    std::vector<std::byte> result;
    for (int v : values) result.push_back(static_cast<std::byte>(v));
    return result;
}

TEST(CapturePixels, TakesEachRowsUnpaddedBytesInTheFormatsChannelOrder) {
    // Two rows of two texels, each row padded to 12 bytes with 0xEE.
    const std::vector<std::byte> rows =
        bytes({10, 20, 30, 255, 1, 2,  3,  4,  0xEE, 0xEE, 0xEE, 0xEE,
               5,  6,  7,  8,   9, 10, 11, 12, 0xEE, 0xEE, 0xEE, 0xEE});
    struct Case {
        ChannelOrder order;
        std::vector<Color32> pixels;
    };
    const Case cases[] = {
        {rgba_channel_order, {{10, 20, 30, 255}, {1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}},
        {bgra_channel_order, {{30, 20, 10, 255}, {3, 2, 1, 4}, {7, 6, 5, 8}, {11, 10, 9, 12}}},
    };
    for (const Case& c : cases) {
        // Two texels of 4 bytes make 8 bytes per row, padded to 12, so the second row starts at
        // offset 12. Padding taken for pixels would show up as 0xEE. In BGRA order the first and
        // third bytes swap: 10, 20, 30, 255 becomes 30, 20, 10, 255.
        EXPECT_EQ(depadded_pixels(rows, 2, 2, 8, 12, c.order), c.pixels);
    }
}

TEST(CaptureBuffer, HoldsEveryPaddedRowEvenBeyondFourGigabytes) {
    struct Case {
        std::uint32_t padded_bytes_per_row;
        std::uint32_t height;
        std::uint64_t size;
    };
    // The last two sizes don't fit in 32 bits: 65536 × 65536 would wrap to 0, and 131072 × 40000
    // to 947,912,704.
    const Case cases[] = {
        {256, 1, 256},
        {32768, 8192, 268'435'456},
        {65536, 65536, std::uint64_t{1} << 32},
        {131072, 40000, 5'242'880'000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(capture_buffer_size(c.padded_bytes_per_row, c.height), c.size)
            << c.padded_bytes_per_row << " x " << c.height;
    }
}

TEST(ScreenshotRequest, RunsItsReceiverOnceWithTheImage) {
    int runs = 0;
    SharedScreenshotImage received;
    ScreenshotRequest request([&](SharedScreenshotImage image) {
        ++runs;
        received = std::move(image);
    });
    auto image = std::make_shared<const ScreenshotImage>();
    request.deliver(image);
    // The first delivery took the receiver out of the request, so this one finds none and lets the
    // image go.
    request.deliver(image);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(received, image);
    // The two owners are image and received.
    EXPECT_EQ(image.use_count(), 2);  // the second delivery kept no reference
}

TEST(DeliverScreenshot, AFailedMappingDropsTheRequestsWithAnError) {
    std::vector<std::string> errors;
    const log::ScopedSink sink([&](const log::Record& record) {
        if (record.level == log::Level::error && record.target == log_target::capture) {
            errors.push_back(record.message);
        }
    });
    bool ran = false;
    auto request = std::make_shared<ScreenshotRequest>([&](SharedScreenshotImage) { ran = true; });
    ScreenshotReadback readback;
    readback.requests = {request};
    readback.buffer = std::make_shared<gpu::Buffer>();
    // The error is handed in directly in place of a mapping result, so a default-made buffer is
    // enough and no device is needed.
    deliver_screenshot(gpu::Error{gpu::ErrorKind::device_lost, "the device is lost"},
                       std::move(readback));
    EXPECT_FALSE(ran);
    // Only the test's own pointer is left, so the read-back's list of requests was released
    // although the receiver never ran.
    EXPECT_EQ(request.use_count(), 1);
    EXPECT_EQ(errors,
              std::vector<std::string>{"Failed to map buffer for reading: the device is lost"});
}

}  // namespace
}  // namespace kavrel::painter
