// Adapters, device requests against the adapter's limits, device loss, and buffers and textures
// written, copied and mapped on the CPU driver.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <thread>

#include "gpu_fixture.hpp"

namespace kavrel::gpu {
namespace {

using testing::GpuTest;

// Runs adapter, device, buffer and texture calls against the device, queue and record log that
// GpuTest sets up. Valid operations are checked by reading bytes back through read_buffer or
// read_texture, invalid ones by their failed result and the number of records in layer_errors.
// That is why clear_records comes before a group of bad calls: a record logged earlier would upset
// the count. Map callbacks may come on another thread, so accepted requests are waited for through
// a promise or wait_idle. The byte views made here own nothing, so the vector has to outlive the
// call that takes them.
std::span<const std::byte> bytes_of(const std::vector<std::uint8_t>& bytes) {
    return std::as_bytes(std::span(bytes));
}

TEST_F(GpuTest, AdapterInfoDescribesTheCpuDriver) {
    if (backends != Backends::vulkan) GTEST_SKIP() << "the CPU driver's adapter is Vulkan's";
    const AdapterInfo info = adapter.info();
    EXPECT_EQ(info.backend, Backend::vulkan);
    EXPECT_EQ(info.device_type, DeviceType::cpu);
    EXPECT_FALSE(info.name.empty());
    EXPECT_EQ(info.limit_bucket, LimitBucket{"default"});
    EXPECT_TRUE(info.transient_saves_memory.has_value());
    EXPECT_GE(info.subgroup_max_size, info.subgroup_min_size);
}

TEST_F(GpuTest, AdapterRequests) {
    if (backends != Backends::vulkan) GTEST_SKIP() << "the CPU driver's adapter is Vulkan's";
    auto fallback = instance.request_adapter({PowerPreference::high_performance, true, nullptr});
    ASSERT_TRUE(fallback.ok());
    EXPECT_EQ(fallback->info().device_type, DeviceType::cpu);

    // Back ends that are not real here list nothing; without Vulkan only Direct3D 12 may list
    // adapters (on Windows).
    EXPECT_TRUE(
        instance.enumerate_adapters(Backends::metal | Backends::gl | Backends::browser_webgpu)
            .empty());
    // Clearing the vulkan bit from primary and adding gl leaves a set in which dx12 is the one
    // back end that may list something. The loop below also passes on an empty list, so the check
    // holds where Direct3D 12 is absent.
    auto without_vulkan = Instance::create({(Backends::primary & ~Backends::vulkan) | Backends::gl,
                                            InstanceFlags::release,
                                            {},
                                            {},
                                            {}});
    ASSERT_TRUE(without_vulkan.ok());
    for (const auto& adapter : without_vulkan->enumerate_adapters()) {
        EXPECT_EQ(adapter.info().backend, Backend::dx12);
    }
    auto unreal = Instance::create({Backends::metal | Backends::gl | Backends::browser_webgpu,
                                    InstanceFlags::release,
                                    {},
                                    {},
                                    {}});
    ASSERT_TRUE(unreal.ok());
    EXPECT_TRUE(unreal->enumerate_adapters().empty());
    // Creating an instance with no usable back end succeeds; the lack shows here, as a not_found
    // error from the adapter request.
    const auto none = unreal->request_adapter();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().kind, ErrorKind::not_found);
}

TEST_F(GpuTest, BothBackEndsAreListedVulkanFirstAndCpuAdaptersLoseTheChoice) {
    auto both = Instance::create({Backends::all, InstanceFlags::release, {}, {}, {}});
    ASSERT_TRUE(both.ok());
    const auto adapters = both->enumerate_adapters();
    // If everything from the first Direct3D 12 entry to the end is Direct3D 12 too, no Vulkan
    // adapter can stand behind one.
    const auto first_dx12 = std::find_if(adapters.begin(), adapters.end(), [](const Adapter& a) {
        return a.info().backend == Backend::dx12;
    });
    if (first_dx12 == adapters.end()) GTEST_SKIP() << "no Direct3D 12 here";
    EXPECT_TRUE(std::all_of(first_dx12, adapters.end(),
                            [](const Adapter& a) { return a.info().backend == Backend::dx12; }));
    // Here Vulkan has only the CPU driver and Direct3D 12 an adapter of another type.
    const auto chosen = both->request_adapter({PowerPreference::high_performance, false, nullptr});
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen->info().backend, Backend::dx12);
    EXPECT_NE(chosen->info().device_type, DeviceType::cpu);
    // GPU_BACKEND's set limits them.
    auto vulkan_only = Instance::create(
        {backends_from_env([](std::string_view) { return std::string("vulkan"); }).value(),
         InstanceFlags::release,
         {},
         {},
         {}});
    ASSERT_TRUE(vulkan_only.ok());
    for (const auto& adapter : vulkan_only->enumerate_adapters()) {
        EXPECT_EQ(adapter.info().backend, Backend::vulkan);
    }
}

TEST_F(GpuTest, DeviceRequestsAreCheckedAgainstTheAdapter) {
    auto downlevel =
        adapter.request_device({"down-level", Features::none, Limits::downlevel_defaults(), {}});
    EXPECT_TRUE(downlevel.ok());

    DeviceDescriptor too_much{"too much", Features::none, Limits::defaults(), {}};
    // One above the adapter's own maximum is the smallest request it cannot meet, whatever that
    // maximum is.
    too_much.required_limits.max_texture_dimension_2d =
        adapter.limits().max_texture_dimension_2d + 1;
    auto refused = adapter.request_device(too_much);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().kind, ErrorKind::unsupported);
    EXPECT_NE(refused.error().message.find("max_texture_dimension_2d"), std::string::npos);

    DeviceDescriptor tight_alignment{"tight", Features::none, Limits::defaults(), {}};
    // For an alignment a smaller value is the stricter demand, the reverse of a maximum: an
    // adapter that needs 256 cannot honour 1. One that itself reports 1 could, hence the
    // condition.
    tight_alignment.required_limits.min_uniform_buffer_offset_alignment = 1;
    if (adapter.limits().min_uniform_buffer_offset_alignment > 1) {
        EXPECT_FALSE(adapter.request_device(tight_alignment).ok());
    }
    // The device's limits are the ones asked for.
    EXPECT_EQ(device.limits(), Limits::defaults());
}

TEST_F(GpuTest, DestroyReportsTheLossOnce) {
    std::atomic<int> calls{0};
    DeviceLostReason reason = DeviceLostReason::unknown;
    std::atomic<int> replaced_calls{0};
    // Replaced by the next registration before the loss happens, so its counter has to stay at
    // zero: one callback is kept, not a list.
    device.set_device_lost_callback([&](DeviceLostReason, std::string) { ++replaced_calls; });
    device.set_device_lost_callback([&](DeviceLostReason r, std::string message) {
        reason = r;
        EXPECT_FALSE(message.empty());
        ++calls;
    });
    device.destroy();
    device.destroy();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(replaced_calls, 0);
    EXPECT_EQ(reason, DeviceLostReason::destroyed);

    // A registration after the loss is called at once, once.
    std::atomic<int> late_calls{0};
    device.set_device_lost_callback([&](DeviceLostReason r, std::string) {
        EXPECT_EQ(r, DeviceLostReason::destroyed);
        ++late_calls;
    });
    // Read without any wait, which works because the late callback runs inside
    // set_device_lost_callback.
    EXPECT_EQ(late_calls, 1);

    // Use after destruction is refused without reaching the driver.
    clear_records();
    EXPECT_FALSE(device.create_buffer({"late", 16, BufferUsage::uniform, false}).ok());
    queue.submit({});
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(late_calls, 1);
}

TEST_F(GpuTest, LossCallbackMayBeRegisteredFromAnotherThread) {
    std::atomic<int> calls{0};
    // Both threads are joined before the next step, so the registration is in place when the
    // device is destroyed and the count is final when it is read.
    std::thread([&] {
        device.set_device_lost_callback([&](DeviceLostReason, std::string) { ++calls; });
    }).join();
    std::thread([&] { device.destroy(); }).join();
    EXPECT_EQ(calls, 1);
}

// Clears a small texture on the device in a labelled pass and reads one pixel back.
std::vector<std::uint8_t> clear_and_read(const Device& device, const Queue& queue, double red) {
    auto texture = device.create_texture({"cleared",
                                          {1, 1, 1},
                                          1,
                                          1,
                                          TextureDimension::d2,
                                          TextureFormat::rgba8unorm,
                                          TextureUsage::render_attachment | TextureUsage::copy_src,
                                          {}});
    // The buffer holds 256 bytes for a pixel of 4 because a texture-to-buffer copy needs its row
    // pitch to be a multiple of 256.
    auto buffer =
        device.create_buffer({"read back", 256, BufferUsage::map_read | BufferUsage::copy_dst});
    if (!texture || !buffer) return {};
    auto encoder = device.create_command_encoder({"labelled"});
    RenderPassColorAttachment color;
    color.view = texture->create_view().value();
    color.clear_value = {red, 0, 0, 1};
    // Nothing is drawn: beginning and ending the pass applies the clear, so red 1 becomes byte 255
    // and red 0 becomes 0.
    encoder->begin_render_pass({"labelled pass", {color}, std::nullopt}).end();
    encoder->copy_texture_to_buffer({texture.value()}, {buffer.value(), {0, 256, std::nullopt}},
                                    {1, 1, 1});
    Queue q = queue;
    q.submit({encoder->finish().value()});
    std::promise<Status> mapped;
    buffer->map_async(MapMode::read, 0, 4, [&](Status status) { mapped.set_value(status); });
    if (!mapped.get_future().get().ok()) return {};
    const auto range = buffer->mapped_range(0, 4).value();
    std::vector<std::uint8_t> pixel(4);
    std::memcpy(pixel.data(), range.data(), 4);
    buffer->unmap();
    return pixel;
}

TEST_F(GpuTest, InstancesKeepTheirOwnDriverFunctions) {
    // A second instance without debug functions, made after the first one's device.
    auto second = Instance::create({Backends::vulkan, InstanceFlags::release, {}, {}, {}});
    ASSERT_TRUE(second.ok());
    auto adapters = second->enumerate_adapters();
    ASSERT_FALSE(adapters.empty());
    auto other = adapters.front().request_device();
    ASSERT_TRUE(other.ok());

    const std::vector<std::uint8_t> red{255, 0, 0, 255}, black{0, 0, 0, 255};
    // Used in turn; the first device's labels need its own instance's debug functions.
    EXPECT_EQ(clear_and_read(device, queue, 1), red);
    // Red and black are swapped between the devices in the second round, so both devices must
    // produce both colours and neither can pass on a result left from its own first round.
    EXPECT_EQ(clear_and_read(other->device, other->queue, 0), black);
    EXPECT_EQ(clear_and_read(device, queue, 0), black);
    EXPECT_EQ(clear_and_read(other->device, other->queue, 1), red);

    // Dropping the second instance and its device leaves the first one working.
    other = Error{};
    // Assigning an Error replaces the value a result held. The device and queue go first, then the
    // adapters and last the instance, so no handle from the second instance is left in the test
    // when the first device is used again.
    adapters.clear();
    second = Error{};
    EXPECT_EQ(clear_and_read(device, queue, 1), red);
}

TEST_F(GpuTest, BufferContentsAtCreationAndWrites) {
    const std::vector<std::uint8_t> initial{1, 2, 3, 4, 5, 6, 7, 8};
    auto created = device.create_buffer_init(
        {"initial", bytes_of(initial), BufferUsage::map_read | BufferUsage::copy_dst});
    ASSERT_TRUE(created.ok());
    EXPECT_EQ(read_buffer(created.value()), initial);

    Buffer buffer = make_buffer(16, BufferUsage::map_read | BufferUsage::copy_dst);
    EXPECT_EQ(read_buffer(buffer), std::vector<std::uint8_t>(16, 0)) << "buffers start zeroed";
    const std::vector<std::uint8_t> written{9, 9, 9, 9, 8, 8, 8, 8};
    // Eight bytes from offset 4 cover bytes 4 to 11; both numbers are multiples of 4, as a queue
    // write requires.
    EXPECT_TRUE(queue.write_buffer(buffer, 4, bytes_of(written)).ok());
    {
        // The inner scope matters: no call commits the staged bytes, so the write goes out when
        // staged is destroyed, which has to happen before the buffer is read.
        auto staged = queue.write_buffer_with(buffer, 12, 4);
        ASSERT_TRUE(staged);
        std::memset(staged->data().data(), 7, 4);
    }
    // Bytes 0 to 3 lie outside both writes and have to keep their initial zeros.
    EXPECT_EQ(read_buffer(buffer),
              (std::vector<std::uint8_t>{0, 0, 0, 0, 9, 9, 9, 9, 8, 8, 8, 8, 7, 7, 7, 7}));
}

TEST_F(GpuTest, InvalidBufferUseIsLoggedAndChangesNothing) {
    Buffer buffer = make_buffer(16, BufferUsage::map_read | BufferUsage::copy_dst);
    const std::vector<std::uint8_t> eight(8, 0xAB);
    const std::vector<std::uint8_t> three(3, 0xAB);
    clear_records();
    EXPECT_FALSE(queue.write_buffer(buffer, 12, bytes_of(eight)).ok()) << "past the end";
    // Both the offset 2 and the size 3 miss a multiple of 4, while 2 + 3 = 5 would fit the buffer.
    EXPECT_FALSE(queue.write_buffer(buffer, 2, bytes_of(three)).ok()) << "unaligned";
    EXPECT_FALSE(queue.write_buffer_with(buffer, 8, 16)) << "past the end";
    // The offset is 2^64 - 4, and adding 8 wraps round to 4. A check written as offset + size <=
    // 16 would accept it, so the bound has to be tested without that sum.
    EXPECT_FALSE(queue.write_buffer_with(buffer, ~std::uint64_t{0} - 3, 8)) << "offset overflow";
    Buffer uniform = make_buffer(16, BufferUsage::uniform);
    EXPECT_FALSE(queue.write_buffer(uniform, 0, bytes_of(eight)).ok()) << "no copy_dst";
    EXPECT_EQ(layer_errors().size(), 5u);
    EXPECT_EQ(read_buffer(buffer), std::vector<std::uint8_t>(16, 0));

    EXPECT_FALSE(device.create_buffer({"empty", 0, BufferUsage::uniform, false}).ok());
    EXPECT_FALSE(device.create_buffer({"no usage", 16, BufferUsage::none, false}).ok());
}

TEST_F(GpuTest, MapMisuseIsRefusedAtOnce) {
    Buffer readable = make_buffer(64, BufferUsage::map_read | BufferUsage::copy_dst);
    Buffer plain = make_buffer(64, BufferUsage::copy_dst | BufferUsage::uniform);
    // Gives true when the callback has already run with an error by the time map_async returns; a
    // callback still outstanding leaves result empty and gives false. result lives just for this
    // call, so the helper suits requests that are turned down at once.
    const auto refused = [&](Buffer buffer, MapMode mode, std::uint64_t offset,
                             std::uint64_t size) {
        std::optional<Status> result;
        buffer.map_async(mode, offset, size, [&](Status status) { result = status; });
        // A refusal calls back at once, on this thread.
        return result && !result->ok();
    };
    clear_records();
    EXPECT_TRUE(refused(plain, MapMode::read, 0, 64)) << "no map usage";
    EXPECT_TRUE(refused(readable, MapMode::write, 0, 64)) << "wrong mode";
    // Map offsets go in steps of 8, so 4 is refused although it would do for a queue write. Sizes
    // go in steps of 4, which rules out the 6 on the next line.
    EXPECT_TRUE(refused(readable, MapMode::read, 4, 8)) << "unaligned offset";
    EXPECT_TRUE(refused(readable, MapMode::read, 0, 6)) << "unaligned size";
    EXPECT_TRUE(refused(readable, MapMode::read, 32, 64)) << "past the end";
    EXPECT_FALSE(readable.mapped_range().ok()) << "not mapped";
    readable.unmap();  // not mapped: logged
    // Five refused requests, one mapped_range and one unmap on an unmapped buffer make seven
    // records.
    EXPECT_EQ(layer_errors().size(), 7u);

    // A second request while one is pending or mapped is refused; the first one completes.
    std::promise<Status> first;
    readable.map_async(MapMode::read, 0, 64, [&](Status s) { first.set_value(s); });
    // The first request may be pending or already complete here, depending on the other thread;
    // the second is refused in both states, so the outcome does not depend on timing.
    EXPECT_TRUE(refused(readable, MapMode::read, 0, 64));
    EXPECT_TRUE(first.get_future().get().ok());
    EXPECT_EQ(readable.map_state(), MapState::mapped);
    EXPECT_TRUE(refused(readable, MapMode::read, 0, 64));
    EXPECT_FALSE(readable.mapped_range(0, 128).ok()) << "outside the mapping";
    EXPECT_TRUE(readable.mapped_range(8, 8).ok());
    const std::vector<std::uint8_t> four(4, 1);
    // The buffer has copy_dst and the write is aligned and in range, so the mapping is the one
    // thing left to refuse it for.
    EXPECT_FALSE(queue.write_buffer(readable, 0, bytes_of(four)).ok()) << "writing a mapped buffer";
    readable.unmap();
    EXPECT_EQ(readable.map_state(), MapState::unmapped);

    // Unmapping while a request may still be pending ends it either way, with one callback.
    std::atomic<int> calls{0};
    // The status is ignored because the request may have completed before unmap or been ended by
    // it. wait_idle must have delivered the callback by the time it returns, or the count would
    // still be zero.
    readable.map_async(MapMode::read, 0, 64, [&](Status) { ++calls; });
    readable.unmap();
    device.wait_idle();
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(readable.map_state(), MapState::unmapped);
}

TEST_F(GpuTest, MappingCompletesOnTheLayersThread) {
    Buffer buffer = make_buffer(16, BufferUsage::map_read | BufferUsage::copy_dst);
    std::promise<std::thread::id> thread;
    buffer.map_async(MapMode::read, 0, 16,
                     [&](Status) { thread.set_value(std::this_thread::get_id()); });
    EXPECT_NE(thread.get_future().get(), std::this_thread::get_id());
    buffer.unmap();
}

TEST_F(GpuTest, TextureRoundTripWithPartialWrite) {
    auto texture = device.create_texture({"round trip",
                                          {8, 4, 1},
                                          1,
                                          1,
                                          TextureDimension::d2,
                                          TextureFormat::rgba8unorm,
                                          TextureUsage::copy_src | TextureUsage::copy_dst,
                                          {}});
    ASSERT_TRUE(texture.ok());
    std::vector<std::uint8_t> whole(8 * 4 * 4);
    // The 128 bytes get the values 0 to 127, each once, so a texel that lands in the wrong place
    // is noticed.
    for (std::size_t i = 0; i < whole.size(); ++i) whole[i] = static_cast<std::uint8_t>(i);
    // Rows of 32 bytes are accepted by a queue write; the 256-byte row rule applies to the
    // encoder's copies, as InvalidCopiesFailTheEncoder shows.
    EXPECT_TRUE(
        queue.write_texture({texture.value()}, bytes_of(whole), {0, 32, std::nullopt}, {8, 4, 1})
            .ok());
    // A 2 x 2 patch at (5, 1), from rows of 12 bytes of which 8 are used.
    std::vector<std::uint8_t> patch(12 * 2, 0xEE);
    EXPECT_TRUE(queue
                    .write_texture({texture.value(), 0, {5, 1, 0}}, bytes_of(patch),
                                   {0, 12, std::nullopt}, {2, 2, 1})
                    .ok());
    auto expected = whole;
    // Works out the same patch by hand: texel (5, 1) begins at byte (1 * 8 + 5) * 4 = 52. The fill
    // 0xEE is 238, outside 0 to 127, so patched bytes cannot be mistaken for old ones.
    for (std::uint32_t y = 1; y < 3; ++y) {
        for (std::uint32_t x = 5; x < 7; ++x) {
            for (std::uint32_t c = 0; c < 4; ++c) expected[(y * 8 + x) * 4 + c] = 0xEE;
        }
    }
    EXPECT_EQ(read_texture(texture.value()), expected);

    // Writes outside the texture or with too little data are refused; the texture stays.
    clear_records();
    EXPECT_FALSE(queue
                     .write_texture({texture.value(), 0, {7, 0, 0}}, bytes_of(patch),
                                    {0, 12, std::nullopt}, {2, 2, 1})
                     .ok());
    EXPECT_FALSE(queue
                     .write_texture({texture.value(), 0, {0, 3, 0}}, bytes_of(patch),
                                    {0, 12, std::nullopt}, {2, 2, 1})
                     .ok());
    EXPECT_FALSE(
        queue.write_texture({texture.value()}, bytes_of(patch), {0, 32, std::nullopt}, {8, 4, 1})
            .ok());
    EXPECT_EQ(layer_errors().size(), 3u);
    EXPECT_EQ(read_texture(texture.value()), expected);
}

TEST_F(GpuTest, TexturesOfZeroOrOversizedExtentAreRefused) {
    const std::uint32_t most = static_cast<std::uint32_t>(device.limits().max_texture_dimension_2d);
    // Three sizes with one zero apiece, then the width and the height one past the limit. Just one
    // dimension is wrong in a size, so a missing check for it would show.
    const Extent3d sizes[] = {{0, 4, 1}, {4, 0, 1}, {4, 4, 0}, {most + 1, 4, 1}, {4, most + 1, 1}};
    clear_records();
    for (const auto& size : sizes) {
        EXPECT_FALSE(device
                         .create_texture({"bad",
                                          size,
                                          1,
                                          1,
                                          TextureDimension::d2,
                                          TextureFormat::rgba8unorm,
                                          TextureUsage::texture_binding,
                                          {}})
                         .ok())
            << size.width << "x" << size.height << "x" << size.depth_or_array_layers;
    }
    EXPECT_EQ(layer_errors().size(), std::size(sizes));
    // The limit itself is allowed. A height of 1 keeps the texture small while the width is at its
    // maximum.
    EXPECT_TRUE(device
                    .create_texture({"largest",
                                     {most, 1, 1},
                                     1,
                                     1,
                                     TextureDimension::d2,
                                     TextureFormat::rgba8unorm,
                                     TextureUsage::texture_binding,
                                     {}})
                    .ok());
}

TEST_F(GpuTest, InvalidCopiesFailTheEncoder) {
    auto texture = device.create_texture({"source",
                                          {4, 4, 1},
                                          1,
                                          1,
                                          TextureDimension::d2,
                                          TextureFormat::rgba8unorm,
                                          TextureUsage::copy_src,
                                          {}});
    ASSERT_TRUE(texture.ok());
    Buffer small = make_buffer(256, BufferUsage::copy_dst | BufferUsage::map_read);
    // The cases fail for one reason apiece. Four texels take 16 bytes, but 16 is no multiple of
    // 256; at 256 bytes a row the last of four rows ends at 3 * 256 + 16 = 784, past the 256 of
    // the buffer; and a width of 5 leaves the 4-wide texture although its 20 bytes would fit.
    const struct {
        const char* what;
        TexelCopyBufferLayout layout;
        Extent3d size;
    } cases[] = {
        {"unaligned rows", {0, 16, std::nullopt}, {4, 4, 1}},
        {"buffer too small", {0, 256, std::nullopt}, {4, 4, 1}},
        {"outside the texture", {0, 256, std::nullopt}, {5, 1, 1}},
    };
    for (const auto& c : cases) {
        clear_records();
        auto encoder = device.create_command_encoder({c.what});
        encoder->copy_texture_to_buffer({texture.value()}, {small, c.layout}, c.size);
        EXPECT_FALSE(encoder->finish().ok()) << c.what;
        EXPECT_FALSE(layer_errors().empty()) << c.what;
    }
    queue.submit({});  // of nothing
}

}  // namespace
}  // namespace kavrel::gpu
