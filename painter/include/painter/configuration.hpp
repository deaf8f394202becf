#pragma once
// The painter's configuration: how it obtains its GPU objects, how it answers a window surface
// that refuses a frame, and how window surfaces are configured; with the default values.
//
// The window shell builds one PainterConfiguration (normally default_painter_configuration())
// and hands it to the painter, which keeps it. Copies share the callables and own the rest.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gpu/environment.hpp"
#include "gpu/gpu.hpp"

namespace kavrel::painter {

// ---- Surface configuration -------------------------------------------------------------------

// How every window surface is configured.
struct SurfaceConfig {
    gpu::PresentMode present_mode = gpu::PresentMode::auto_vsync;
    std::optional<std::uint32_t> desired_maximum_frame_latency;  // absent: the GPU layer's own
    friend bool operator==(const SurfaceConfig&, const SurfaceConfig&) = default;
};

// ---- Frame status and the surface-status handler ---------------------------------------------

// The outcome of asking a window surface for its next frame, as the GPU layer reports it.
using FrameStatus = gpu::SurfaceTexture;

// What frame painting does when a frame request gives no frame.
enum class SurfaceStatusAction : std::uint8_t {
    SkipFrame = 0,           // draw nothing into the window this frame
    ReconfigureSurface = 1,  // configure the surface again at once and repaint
    ReplaceSurface = 2,      // replace the surface before the next frame and repaint
};

using SurfaceStatusHandler = std::function<SurfaceStatusAction(const FrameStatus&)>;

// ---- GPU set-up -----------------------------------------------------------------------------

// Gives the device descriptor for the chosen adapter.
using DeviceDescriptorProvider = std::function<gpu::DeviceDescriptor(const gpu::Adapter&)>;

// Chooses an adapter among the available ones (for the window surface, when there is one), or
// answers with an error text.
using NativeAdapterSelector = std::function<std::variant<gpu::Adapter, std::string>(
    const std::vector<gpu::Adapter>& adapters, const gpu::Surface* surface)>;

// The painter creates its own instance and chooses adapter and device.
struct GpuSetupCreateNew {
    gpu::InstanceDescriptor instance_descriptor;
    std::shared_ptr<const DeviceDescriptorProvider> device_descriptor;  // asked once per device
    std::optional<gpu::DisplayHandle> display_handle;  // present: becomes the instance's display
    gpu::PowerPreference power_preference = gpu::PowerPreference::high_performance;
    std::shared_ptr<const NativeAdapterSelector> native_adapter_selector;  // null: the layer picks
};

// The caller supplies every GPU object; the painter uses them as they are.
struct GpuSetupExisting {
    gpu::Instance instance;
    gpu::Adapter adapter;
    gpu::Device device;
    gpu::Queue queue;
};

using GpuSetup = std::variant<GpuSetupCreateNew, GpuSetupExisting>;

// ---- The configuration ----------------------------------------------------------------------

struct PainterConfiguration {
    SurfaceConfig surface;
    GpuSetup gpu_setup;
    std::shared_ptr<const SurfaceStatusHandler> on_surface_status;
};

// ---- Defaults -------------------------------------------------------------------------------

// CreateNew with default_gpu_setup_create_new(), default_surface_status_handler, automatic
// present mode with vertical sync and a frame latency of 2.
PainterConfiguration default_painter_configuration();

// The set-up from the GPU layer's environment settings, read once through `lookup`.
GpuSetupCreateNew default_gpu_setup_create_new(
    const gpu::EnvironmentLookup& lookup = gpu::process_environment);

// The painter's device request for an adapter: no features; the down-level limits for OpenGL,
// the default limits otherwise; 2-D textures up to 8192 in both.
gpu::DeviceDescriptor default_device_descriptor(const gpu::Adapter& adapter);
// The same request for an adapter of the given back end.
gpu::DeviceDescriptor device_descriptor_for_backend(gpu::Backend backend);

// Skips occluded, timed-out and invalid frames, reconfigures outdated surfaces and replaces
// lost ones; logs each under the painter's general target.
SurfaceStatusAction default_surface_status_handler(const FrameStatus& status);

}  // namespace kavrel::painter
