// Device loss reported by the driver: the callback runs once with "unknown", a later destroy()
// adds nothing, and a late registration hears of the loss at once.

#include <atomic>

#include "gpu_fixture.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {
namespace {

using testing::GpuTest;

TEST_F(GpuTest, DriverReportedLossIsUnknownAndReportedOnce) {
    std::atomic<int> calls{0};
    DeviceLostReason reason = DeviceLostReason::destroyed;
    device.set_device_lost_callback([&](DeviceLostReason r, std::string) {
        reason = r;
        ++calls;
    });
    // Any driver call that answers VK_ERROR_DEVICE_LOST reports the loss.
    auto& core = *device.state_->core;
    EXPECT_EQ(core.check(VK_ERROR_DEVICE_LOST), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(core.check(VK_ERROR_DEVICE_LOST), VK_ERROR_DEVICE_LOST);
    EXPECT_EQ(core.check(VK_SUCCESS), VK_SUCCESS);
    device.destroy();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reason, DeviceLostReason::unknown);

    std::optional<DeviceLostReason> late;
    device.set_device_lost_callback([&](DeviceLostReason r, std::string) { late = r; });
    EXPECT_EQ(late, DeviceLostReason::unknown);
}

TEST_F(GpuTest, LossWithoutACallbackIsKeptForALateOne) {
    device.destroy();
    std::optional<DeviceLostReason> late;
    std::string text;
    device.set_device_lost_callback([&](DeviceLostReason r, std::string message) {
        late = r;
        text = std::move(message);
    });
    EXPECT_EQ(late, DeviceLostReason::destroyed);
    EXPECT_FALSE(text.empty());
}

}  // namespace
}  // namespace kavrel::gpu
