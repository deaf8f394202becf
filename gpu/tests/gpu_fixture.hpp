#pragma once
// A device on the CPU driver with the validation layer on, and a log of everything the layer and
// the driver report. A test fails when the driver reports an error. The back end is Vulkan unless
// GPU_BACKEND names another (the windows build runs each test on Direct3D 12 too).

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <mutex>
#include <vector>

#include "gpu/environment.hpp"
#include "gpu/gpu.hpp"
#include "gpu/log.hpp"

namespace kavrel::gpu::testing {

class GpuTest : public ::testing::Test {
  protected:
    void SetUp() override {
        backends = backends_from_env().value_or(Backends::vulkan);
        auto made = Instance::create(
            {backends, InstanceFlags::debug | InstanceFlags::validation, {}, {}, {}});
        ASSERT_TRUE(made.ok());
        instance = made.value();
        auto adapters = instance.enumerate_adapters(backends);
        ASSERT_FALSE(adapters.empty()) << "no adapter (is lavapipe installed?)";
        adapter = adapters.front();
        auto pair = adapter.request_device({"test device", Features::none, Limits::defaults(), {}});
        ASSERT_TRUE(pair.ok()) << pair.error().message;
        device = pair->device;
        queue = pair->queue;
    }

    void TearDown() override {
        // The device is empty when SetUp failed early. The wait comes before the lock because the
        // sink takes the same mutex: a record logged during the wait could otherwise never be
        // stored.
        if (device) device.wait_idle();
        std::lock_guard lock(mutex);
        for (const auto& record : records) {
            EXPECT_FALSE(record.target == "gpu.driver" && record.level == log::Level::error)
                << "driver error: " << record.message;
        }
    }

    // The error records the layer itself wrote.
    std::vector<std::string> layer_errors() {
        std::lock_guard lock(mutex);
        std::vector<std::string> errors;
        for (const auto& record : records) {
            if (record.target == "gpu" && record.level == log::Level::error) {
                errors.push_back(record.message);
            }
        }
        return errors;
    }

    // Drops driver errors as well, so tear-down judges only what is logged after the last call.
    void clear_records() {
        std::lock_guard lock(mutex);
        records.clear();
    }

    Buffer make_buffer(std::uint64_t size, BufferUsage usage) {
        auto buffer = device.create_buffer({"test buffer", size, usage, false});
        EXPECT_TRUE(buffer.ok());
        return buffer.ok() ? buffer.value() : Buffer{};
    }

    // Maps a buffer for reading, waits and returns its bytes.
    std::vector<std::uint8_t> read_buffer(Buffer buffer) {
        // The callback refers to this local promise, which is sound because get() below blocks
        // until the callback has set it.
        std::promise<Status> mapped;
        buffer.map_async(MapMode::read, 0, buffer.size(),
                         [&](Status status) { mapped.set_value(status); });
        const Status status = mapped.get_future().get();
        EXPECT_TRUE(status.ok()) << status.error().message;
        if (!status.ok()) return {};
        auto range = buffer.mapped_range();
        EXPECT_TRUE(range.ok());
        std::vector<std::uint8_t> bytes(buffer.size());
        std::memcpy(bytes.data(), range->data(), bytes.size());
        buffer.unmap();
        return bytes;
    }

    // Copies a 4-byte-texel texture to memory, rows from the top, tightly packed.
    std::vector<std::uint8_t> read_texture(const Texture& texture) {
        // Buffer rows in such a copy must be a multiple of 256 bytes apart. A 16-texel row is 64
        // bytes, and (64 + 255) / 256 * 256 gives 256.
        const std::uint32_t padded = (texture.width() * 4 + 255) / 256 * 256;
        Buffer buffer = make_buffer(std::uint64_t{padded} * texture.height(),
                                    BufferUsage::map_read | BufferUsage::copy_dst);
        auto encoder = device.create_command_encoder({"read back"});
        encoder->copy_texture_to_buffer({texture}, {buffer, {0, padded, std::nullopt}},
                                        {texture.width(), texture.height(), 1});
        auto commands = encoder->finish();
        EXPECT_TRUE(commands.ok());
        queue.submit({commands.value()});
        const auto padded_bytes = read_buffer(buffer);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t y = 0; y < texture.height(); ++y) {
            // Steps by the padded row but takes only the texel bytes, which drops the padding.
            const auto* row = padded_bytes.data() + std::size_t{y} * padded;
            bytes.insert(bytes.end(), row, row + texture.width() * 4);
        }
        return bytes;
    }

    std::mutex mutex;
    std::vector<log::Record> records;
    log::ScopedSink sink{[this](const log::Record& record) {
        std::lock_guard lock(mutex);
        records.push_back(record);
    }};
    Backends backends = Backends::vulkan;
    Instance instance;
    Adapter adapter;
    Device device;
    Queue queue;
};

}  // namespace kavrel::gpu::testing
