#pragma once
// The GPU painter as the window shell sees it: one Painter per shell draws the GUI toolkit's
// meshes into the surface of each window (viewport) and replaces a lost graphics device.
//
// Lifecycle, every call on the shell's event-loop thread:
//   1. create_painter with the shell's context, configuration and renderer options;
//   2. set_window for the root viewport: the first window chooses adapter and device;
//   3. on resize events on_window_resized / on_window_resize_state_change; every frame
//      drop_closed_viewports, update_surface_config, set_window (no change once attached) and
//      paint_and_update_textures;
//   4. after a device loss the next paint call rebuilds everything, retrying every 500 ms and
//      widening the adapter choice; when the 90th attempt in a row fails the process stops
//      with status 101.
// What the painter asks of the shell: a ToolkitContext for repaint requests (any thread), a
// Window per viewport (its GLFW handle, client size and pre-present notification), and, for
// tests, PainterServices (the monotonic clock and the abnormal stop).

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "gpu/gpu.hpp"
#include "painter/configuration.hpp"
#include "painter/device_loss.hpp"
#include "painter/painter_error.hpp"
#include "painter/render_state.hpp"
#include "painter/renderer.hpp"
#include "painter/screenshot.hpp"
#include "painter/toolkit_output.hpp"

struct GLFWwindow;

namespace kavrel::painter {

// ---- What the shell provides ---------------------------------------------------------------

// The toolkit's viewport identifier; the shell's main window is the root viewport.
using ViewportId = std::uint64_t;

using MonotonicInstant = std::chrono::steady_clock::time_point;

// The toolkit context: repaint requests for one viewport. Implemented by the shell; any thread.
class ToolkitContext {
  public:
    virtual ~ToolkitContext() = default;
    // Asks for a frame of `viewport` after `delay` (zero: at once).
    virtual void request_repaint(ViewportId viewport, std::chrono::nanoseconds delay) = 0;
};

// A window's client area in physical pixels.
struct ClientSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// One of the shell's windows. A surface made for it keeps a reference to it.
class Window {
  public:
    virtual ~Window() = default;
    // The GLFW window (made with GLFW_NO_API).
    virtual GLFWwindow* glfw_window() const = 0;
    // The client area now (GetClientRect on Windows).
    virtual ClientSize client_size() const = 0;
    // Told just before a frame of this window is presented.
    virtual void pre_present_notify() const {}
    // A window surface on `instance`; by default for glfw_window().
    virtual gpu::Result<gpu::Surface> create_surface(const gpu::Instance& instance) const;
};

// Seams for tests; an empty member means the system's own.
struct PainterServices {
    std::function<MonotonicInstant()> clock;  // default: std::chrono::steady_clock
    // The abnormal stop; default (and after a handler that returns): the message through the
    // stop message writer (painter/abnormal_stop.hpp) and exit status 101.
    std::function<void(std::string_view message)> stop;
};

// The texture changes the shell has pending: applied before drawing (set) and after the
// frame's submission (free). Each part is emptied by the step that applies it.
struct TextureChanges {
    std::unordered_map<TextureId, std::vector<ImageDelta>> set;  // each id's changes in order
    std::unordered_set<TextureId> free;
};

// ---- The painter's state --------------------------------------------------------------------

// One window's surface.
struct SurfaceState {
    gpu::Surface window_surface;
    std::shared_ptr<const Window> window;  // kept while its surface lives
    std::uint32_t width = 0;               // physical pixels; 0 until the window has a size
    std::uint32_t height = 0;
    gpu::CompositeAlphaMode alpha_mode = gpu::CompositeAlphaMode::automatic;
    bool resizing = false;           // the shell's last report
    bool needs_reconfigure = false;  // configure again before the next frame
    bool needs_new_surface = false;  // make a new surface before the next frame
};

struct CaptureState;

// The painter's whole state. Fields are read by tests; the shell uses the functions below.
struct Painter {
    Painter() = default;
    Painter(Painter&&) noexcept = default;
    Painter& operator=(Painter&&) noexcept = default;
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    PainterConfiguration configuration;
    std::shared_ptr<ToolkitContext> context;
    gpu::Instance instance;
    std::optional<RenderState> render_state;  // absent until the first window
    std::unordered_map<ViewportId, SurfaceState> surfaces;
    std::unordered_map<ViewportId, gpu::TextureView> depth_views;
    std::unordered_map<ViewportId, gpu::TextureView> msaa_views;
    std::shared_ptr<CaptureState> capture_state;  // made on the first screenshot
    RendererOptions renderer_options;
    bool transparent_backbuffer = false;
    DeviceLostFlag device_lost = make_device_lost_flag();
    std::vector<MonotonicInstant> device_loss_times;  // one per loss episode, oldest first
    std::uint32_t replacement_attempts = 0;           // in the current episode
    std::optional<MonotonicInstant> next_replacement_attempt;
    PainterServices services;
};

// ---- Creation and window attachment ---------------------------------------------------------

// Makes the painter and its GPU instance; never fails (a missing instance shows at set_window).
Painter create_painter(std::shared_ptr<ToolkitContext> context, PainterConfiguration configuration,
                       RendererOptions renderer_options, bool transparent_backbuffer,
                       PainterServices services = {});

// Attaches a window to a viewport (no change once it has a surface, nothing while the device is
// lost); the first window chooses adapter and device. Without a window, drops every surface.
PainterStatus set_window(Painter& painter, ViewportId viewport,
                         std::shared_ptr<const Window> window);

// A copy of the render state (sharing its objects), or nothing before the first window.
std::optional<RenderState> render_state(const Painter& painter);
// The device's largest 2-D texture side, or nothing without a render state.
std::optional<std::uint32_t> max_texture_side(const Painter& painter);

// ---- Window surfaces ------------------------------------------------------------------------

// Stores the viewport's surface and, with a non-zero size, configures it and makes its views.
void install_surface(Painter& painter, gpu::Surface surface, std::shared_ptr<const Window> window,
                     ViewportId viewport, std::uint32_t width, std::uint32_t height, bool resizing);
// Configures the state's surface for the render state's device; false when the adapter cannot
// present to it or the layer refuses the configuration. Keeps the size the surface really has.
bool configure_surface(SurfaceState& state, const RenderState& render_state,
                       const SurfaceConfig& config);
// Configures the viewport's surface at a new size and remakes its depth and MSAA views.
void resize_surface_and_views(Painter& painter, ViewportId viewport, std::uint32_t width,
                              std::uint32_t height);

// The shell's resize of a viewport (non-zero size, physical pixels).
void on_window_resized(Painter& painter, ViewportId viewport, std::uint32_t width,
                       std::uint32_t height);
// The shell's report that a viewport started or stopped being resized.
void on_window_resize_state_change(Painter& painter, ViewportId viewport, bool resizing);
// A new surface configuration: every surface is configured again before its next frame.
void update_surface_config(Painter& painter, const SurfaceConfig& config);
// Drops the surfaces and views of every viewport not in `open_viewports`.
void drop_closed_viewports(Painter& painter, const std::unordered_set<ViewportId>& open_viewports);

// ---- Frame painting -------------------------------------------------------------------------

// Paints one frame of a viewport: replaces a lost device first, applies the texture changes,
// draws the primitives (into a capture with screenshot requests) and presents. Returns the
// seconds spent waiting on the GPU layer.
float paint_and_update_textures(Painter& painter, ViewportId viewport, float pixels_per_point,
                                const std::array<float, 4>& clear_color,
                                std::span<const ClippedPrimitive> primitives,
                                TextureChanges& texture_changes,
                                ScreenshotRequests screenshot_requests,
                                const std::shared_ptr<const Window>& window);

// ---- Device loss ----------------------------------------------------------------------------

// The current flag's value.
bool is_device_lost(const Painter& painter);
// Gives the painter a fresh flag watched on its render state's device (nothing without one),
// then tells the hooks of the new device.
void watch_device_loss(Painter& painter);

}  // namespace kavrel::painter
