// Device loss reported by the driver: the callback runs once with "unknown", a later destroy()
// adds nothing, and a late registration hears of the loss at once. Also the loss a test forces.

#include <atomic>
#include <future>
#include <thread>

#include "gpu/testing.hpp"
#include "gpu_fixture.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {
namespace {

using testing::GpuTest;

TEST_F(GpuTest, DriverReportedLossIsUnknownAndReportedOnce) {
    if (backends != Backends::vulkan) GTEST_SKIP() << "drives the Vulkan back end's checks";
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

TEST_F(GpuTest, MappingsFailOnceTheDeviceIsLost) {
    const auto usage = BufferUsage::map_read | BufferUsage::copy_dst;
    Buffer first = make_buffer(16, usage), pending = make_buffer(16, usage),
           later = make_buffer(16, usage);
    std::promise<Status> pending_result;
    std::promise<void> first_done;
    first.map_async(MapMode::read, 0, 16, [&](Status) {
        // On the completion thread, so this request is still pending when the loss comes.
        pending.map_async(MapMode::read, 0, 16,
                          [&](Status status) { pending_result.set_value(status); });
        lose_device_for_testing(device);
        first_done.set_value();
    });
    first_done.get_future().wait();
    const Status status = pending_result.get_future().get();
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().kind, ErrorKind::device_lost);
    EXPECT_EQ(pending.map_state(), MapState::unmapped);
    EXPECT_FALSE(pending.mapped_range().ok());

    // On a device already lost the request fails at once.
    std::optional<Status> at_once;
    later.map_async(MapMode::read, 0, 16, [&](Status s) { at_once = s; });
    ASSERT_TRUE(at_once);
    EXPECT_FALSE(at_once->ok());
}

}  // namespace
}  // namespace kavrel::gpu
