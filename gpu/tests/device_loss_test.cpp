// Device loss reported by the driver: the callback runs once with "unknown", a later destroy()
// adds nothing, and a late registration hears of the loss at once. Also the loss a test forces.

#include <atomic>
#include <thread>

#include "gpu/testing.hpp"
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

TEST_F(GpuTest, ForcedLossFromAnotherThreadActsAsTheDriversLoss) {
    auto scripted = instance.create_scripted_surface();
    ASSERT_TRUE(scripted.ok());
    ASSERT_TRUE(
        scripted->surface.configure(device, *scripted->surface.default_config(adapter, 8, 8)).ok());
    std::atomic<int> calls{0};
    std::atomic<DeviceLostReason> reason{DeviceLostReason::destroyed};
    device.set_device_lost_callback([&](DeviceLostReason r, std::string) {
        reason = r;
        ++calls;
    });
    std::thread([&] { lose_device_for_testing(device); }).join();
    lose_device_for_testing(device);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(reason, DeviceLostReason::unknown);

    EXPECT_EQ(scripted->surface.acquire().status, SurfaceStatus::lost);
    // Work submitted afterwards is dropped, not run.
    auto encoder = device.create_command_encoder({"after the loss"});
    ASSERT_TRUE(encoder.ok());
    queue.submit({encoder->finish().value()});
    device.wait_idle();
    device.destroy();
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace kavrel::gpu
