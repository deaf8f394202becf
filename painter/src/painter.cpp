// Creating the painter, attaching windows, and its read accessors.

#include "painter/painter.hpp"

#include <fmt/format.h>

#include "abnormal_stop.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter_internal.hpp"

namespace kavrel::painter {
namespace {

std::string backend_names(gpu::Backends backends) {
    std::string names;
    for (const gpu::Backend backend :
         {gpu::Backend::noop, gpu::Backend::vulkan, gpu::Backend::metal, gpu::Backend::dx12,
          gpu::Backend::gl, gpu::Backend::browser_webgpu}) {
        if (!gpu::contains(backends, gpu::backend_bit(backend))) continue;
        if (!names.empty()) names += " | ";
        names += gpu::to_string(backend);
    }
    // An empty set still gives readable text for the log.
    return names.empty() ? "(none)" : names;
}

}  // namespace

gpu::Result<gpu::Surface> Window::create_surface(const gpu::Instance& instance) const {
    return instance.create_surface(glfw_window());
}

MonotonicInstant now(const Painter& painter) {
    // Frame timings take both of their readings through here, so a supplied clock replaces the
    // steady clock at both ends of each interval.
    return painter.services.clock ? painter.services.clock() : std::chrono::steady_clock::now();
}

void stop_painter(const Painter& painter, std::string_view message) {
    // The supplied stop service goes first; if it returns, the abnormal stop still follows.
    if (painter.services.stop) painter.services.stop(message);
    stop_abnormally(message);
}

gpu::Result<gpu::Instance> instance_for_setup(const GpuSetup& setup) {
    // An existing instance is handed back as it is; the descriptor and display settings below
    // apply only to a new one.
    if (const auto* existing = std::get_if<GpuSetupExisting>(&setup)) return existing->instance;
    const auto& create_new = std::get<GpuSetupCreateNew>(setup);
    // Works on a copy, so the setup keeps its own values. The setup's display handle replaces the
    // descriptor's.
    gpu::InstanceDescriptor descriptor = create_new.instance_descriptor;
    log::debug(log_target::gpu_setup, "Creating a GPU layer instance with the back ends {}",
               backend_names(descriptor.backends));
    descriptor.display = create_new.display_handle;
    // Removed after the log line, so a setup asking for vulkan and browser_webgpu is logged with
    // both but creates its instance with vulkan alone.
    descriptor.backends &= ~gpu::Backends::browser_webgpu;
    return gpu::Instance::create(descriptor);
}

PainterResult<gpu::Surface> create_window_surface(const gpu::Instance& instance,
                                                  const Window& window) {
    // create_painter leaves the instance empty when it cannot be made; here that becomes an
    // ordinary error instead of a call on an empty handle.
    if (!instance) {
        return PainterError{CreateSurfaceError{
            {gpu::ErrorKind::surface, "There is no GPU layer instance to make a surface on"}}};
    }
    auto surface = window.create_surface(instance);
    if (!surface.ok()) return PainterError{CreateSurfaceError{surface.error()}};
    return std::move(surface).value();
}

// Upper-case hexadecimal without a prefix: 255 reads as FF.
std::string viewport_text(ViewportId viewport) { return fmt::format("{:X}", viewport); }

Painter create_painter(std::shared_ptr<ToolkitContext> context, PainterConfiguration configuration,
                       RendererOptions renderer_options, bool transparent_backbuffer,
                       PainterServices services) {
    Painter painter;
    // Must run before the configuration is moved into the painter. Failure is only logged: the
    // painter is still returned, and the missing instance shows up as an error when a window is
    // attached.
    auto instance = instance_for_setup(configuration.gpu_setup);
    if (instance.ok()) {
        painter.instance = std::move(instance).value();
    } else {
        log::error(log_target::gpu_setup, "Failed to create a GPU layer instance: {}",
                   gpu::to_string(instance.error()));
    }
    painter.configuration = std::move(configuration);
    painter.context = std::move(context);
    painter.renderer_options = renderer_options;
    painter.transparent_backbuffer = transparent_backbuffer;
    painter.services = std::move(services);
    return painter;
}

PainterStatus set_window(Painter& painter, ViewportId viewport,
                         std::shared_ptr<const Window> window) {
    if (!window) {
        log::warn(log_target::window, "No window - clearing all surfaces");
        // Clears the surfaces of all viewports, not just the one passed in; the render state stays
        // for windows attached later.
        painter.surfaces.clear();
        return std::nullopt;
    }
    const ClientSize size = window->client_size();
    // With a lost device nothing is attached and no error is reported.
    if (is_device_lost(painter)) return std::nullopt;
    // A viewport that already has a surface keeps it, so repeated calls do no harm to its state.
    if (painter.surfaces.contains(viewport)) return std::nullopt;

    auto surface = create_window_surface(painter.instance, *window);
    if (!surface.ok()) return surface.error();

    // The first window makes the render state, which needs that window's surface, hence the
    // surface comes first. An error returns before anything is installed.
    if (!painter.render_state) {
        auto state = create_render_state(painter.instance, painter.configuration, surface.value(),
                                         painter.renderer_options);
        if (!state.ok()) return state.error();
        painter.render_state = std::move(state).value();
        // Called once the render state is stored, because watch_device_loss returns at once
        // without one. It also gives the painter a fresh flag for the new device.
        watch_device_loss(painter);
    }
    // The window is moved away here, which is why its size was read at the start.
    install_surface(painter, std::move(surface).value(), std::move(window), viewport, size.width,
                    size.height, false);
    return std::nullopt;
}

std::optional<RenderState> render_state(const Painter& painter) { return painter.render_state; }

std::optional<std::uint32_t> max_texture_side(const Painter& painter) {
    // Empty until the first window has been attached, as the limit belongs to the device.
    if (!painter.render_state) return std::nullopt;
    return painter.render_state->device.limits().max_texture_dimension_2d;
}

}  // namespace kavrel::painter
