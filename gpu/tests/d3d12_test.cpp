// The Direct3D 12 back end's own cases: the adapter information that DXGI's descriptions give,
// as the painter summarises it, and a device removed for real, reported once.

#include <atomic>

#include "d3d12/objects.hpp"
#include "gpu/environment.hpp"
#include "gpu/testing.hpp"
#include "gpu_fixture.hpp"
#include "painter/render_state.hpp"

namespace kavrel::gpu {
namespace {

TEST(Dx12AdapterInfo, SummaryOfWhatDxgiDescribes) {
    struct Case {
        UINT flags;
        bool uma;
        std::optional<LONGLONG> driver_version;
        const char* summary;
    };
    const Case cases[] = {
        {DXGI_ADAPTER_FLAG_SOFTWARE, true, std::nullopt,
         "backend: Dx12, device_type: Cpu, name: \"Basic Render\", vendor: Unknown (0x1414), "
         "device: 0x8C, transient_saves_memory: Some(false), "
         "limit_bucket: Some(LimitBucket { name: \"default\" })"},
        {0, true, 0x001F000B000C0D0ELL,
         "backend: Dx12, device_type: IntegratedGpu, name: \"Basic Render\", "
         "driver_info: \"31.11.12.3342\", vendor: Unknown (0x1414), device: 0x8C, "
         "transient_saves_memory: Some(false), "
         "limit_bucket: Some(LimitBucket { name: \"default\" })"},
        {0, false, std::nullopt,
         "backend: Dx12, device_type: DiscreteGpu, name: \"Basic Render\", vendor: Unknown "
         "(0x1414), device: 0x8C, transient_saves_memory: Some(false), "
         "limit_bucket: Some(LimitBucket { name: \"default\" })"},
    };
    for (const auto& c : cases) {
        d3d12::AdapterFacts facts;
        wcscpy(facts.description.Description, L"Basic Render");
        facts.description.VendorId = 0x1414;
        facts.description.DeviceId = 0x8C;
        facts.description.Flags = c.flags;
        facts.uma = c.uma;
        if (c.driver_version) {
            LARGE_INTEGER version;
            version.QuadPart = *c.driver_version;
            facts.driver_version = version;
        }
        EXPECT_EQ(painter::adapter_summary(d3d12::adapter_info_of(facts)), c.summary);
    }
}

using testing::GpuTest;

TEST_F(GpuTest, RemovedDeviceIsReportedOnceWithTheReason) {
    if (backends != Backends::dx12) GTEST_SKIP() << "removes a Direct3D 12 device";
    std::atomic<int> calls{0};
    std::string text;
    device.set_device_lost_callback([&](DeviceLostReason reason, std::string message) {
        EXPECT_EQ(reason, DeviceLostReason::unknown);
        text = std::move(message);
        ++calls;
    });
    d3d12::remove_device_for_testing(device);
    // Calls still succeed after a removal here: the layer asks the device when it submits.
    auto encoder = device.create_command_encoder({"after the removal"});
    ASSERT_TRUE(encoder.ok());
    queue.submit({encoder->finish().value()});
    device.wait_idle();
    std::promise<Status> mapped;
    Buffer buffer = make_buffer(16, BufferUsage::map_read | BufferUsage::copy_dst);
    buffer.map_async(MapMode::read, 0, 16, [&](Status status) { mapped.set_value(status); });
    EXPECT_FALSE(mapped.get_future().get().ok());
    queue.submit({device.create_command_encoder({})->finish().value()});
    device.destroy();
    EXPECT_EQ(calls, 1);
    EXPECT_NE(text.find("removed"), std::string::npos) << text;
}

// Work held back on the GPU by a fence nobody signals, on a device lost without a removal: the
// wait for it ends all the same.
TEST_F(GpuTest, WaitForWorkOfALostDeviceEnds) {
    if (backends != Backends::dx12) GTEST_SKIP() << "holds back a Direct3D 12 queue";
    auto core = d3d12::core_of(device);
    d3d12::Com<ID3D12Fence> gate;
    ASSERT_TRUE(SUCCEEDED(
        core->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, gate.put())));
    ASSERT_TRUE(SUCCEEDED(core->queue->Wait(gate.get(), 1)));
    queue.submit({device.create_command_encoder({})->finish().value()});
    lose_device_for_testing(device);
    device.wait_idle();
    gate->Signal(1);
}

// Dropping the last instance leaves the runtimes loaded, with what they loaded in turn.
TEST(Dx12Library, RuntimesStayLoadedAfterTheLastInstance) {
    if (backends_from_env() != Backends::dx12) GTEST_SKIP() << "loads the Direct3D 12 runtimes";
    {
        auto instance = Instance::create({Backends::dx12, InstanceFlags::none, {}, {}, {}});
        ASSERT_TRUE(instance.ok());
        ASSERT_FALSE(instance->enumerate_adapters(Backends::dx12).empty());
    }
    EXPECT_NE(GetModuleHandleW(L"d3d12.dll"), nullptr);
    EXPECT_NE(GetModuleHandleW(L"dxgi.dll"), nullptr);
}

}  // namespace
}  // namespace kavrel::gpu
