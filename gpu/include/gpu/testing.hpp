#pragma once
// Test hooks of the GPU layer: a headless surface whose acquire results a test scripts, and a
// device loss forced as a driver would report it. Part of the library, used only by tests and
// tools.
//
// KAVREL_TEST_NO_VULKAN_LOADER=1 in the environment, for tests only: the Vulkan back end's
// loader fails to load, as on a machine without one, so Vulkan yields no adapters. Read once per
// process, when the first instance is created.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "gpu/gpu.hpp"

namespace kavrel::gpu {

namespace detail {
struct SurfaceScriptState;
}

// A headless surface whose acquire results a test scripts.
struct ScriptedSurfaceDescriptor {
    std::vector<TextureFormat> formats = {TextureFormat::bgra8unorm,
                                          TextureFormat::bgra8unorm_srgb};
    std::uint32_t max_width = 16384;  // configure() clamps to these and reports the applied size
    std::uint32_t max_height = 16384;
};

// The test's side of a scripted surface (shared handle; copies share the script).
class SurfaceScript {
  public:
    SurfaceScript() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    // The next acquires return these, in order; then success.
    void push(SurfaceStatus status);
    // The largest size a later configure() applies.
    void set_max_extent(std::uint32_t width, std::uint32_t height);
    // How many frames were presented.
    std::size_t presented_count() const;
    // The texture of the last presented frame (its usage includes copy_src), or empty.
    Texture last_presented() const;
    // The configuration as last applied, or none.
    std::optional<SurfaceConfiguration> configuration() const;

    std::shared_ptr<detail::SurfaceScriptState> state_;
};

struct ScriptedSurface {
    Surface surface;
    SurfaceScript script;
};

// Loses a device as a driver would, callable from any thread: its device-lost callback runs once
// with DeviceLostReason::unknown, later submissions and fence waits report device-lost, pending
// mappings complete with an error, acquires on surfaces configured for it report lost.
void lose_device_for_testing(const Device& device);

}  // namespace kavrel::gpu
