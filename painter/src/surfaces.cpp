// Window surfaces: installing, configuring and resizing them with their depth and MSAA views,
// and the shell's notifications about them.

#include <algorithm>

#include "abnormal_stop.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter/painter.hpp"

namespace kavrel::painter {
namespace {

// Tries premultiplied before postmultiplied, so a surface that offers both gets premultiplied
// whatever the order of its own list. When it offers neither, the window still opens: the caller
// gets automatic and a warning is logged.
gpu::CompositeAlphaMode transparent_alpha_mode(const gpu::Surface& surface,
                                               const gpu::Adapter& adapter) {
    const std::vector<gpu::CompositeAlphaMode> modes = surface.capabilities(adapter).alpha_modes;
    for (const gpu::CompositeAlphaMode wanted :
         {gpu::CompositeAlphaMode::premultiplied, gpu::CompositeAlphaMode::postmultiplied}) {
        if (std::find(modes.begin(), modes.end(), wanted) != modes.end()) return wanted;
    }
    log::warn(log_target::window,
              "A transparent window was asked for, but its surface offers no alpha mode with "
              "transparency; the window is drawn opaque");
    return gpu::CompositeAlphaMode::automatic;
}

// A view of a new per-viewport texture of the surface's size; empty when the layer refuses it.
gpu::TextureView attachment_view(const gpu::Device& device, const char* label, std::uint32_t width,
                                 std::uint32_t height, std::uint32_t sample_count,
                                 gpu::TextureFormat format, gpu::TextureUsage usage) {
    gpu::TextureDescriptor descriptor;
    descriptor.label = label;
    descriptor.size = {width, height, 1};
    descriptor.sample_count = sample_count;
    descriptor.format = format;
    descriptor.usage = usage;
    descriptor.view_formats = {format};
    auto texture = device.create_texture(descriptor);
    // A failure comes back as an empty view, not as an error; store_view takes that as the order
    // to drop the viewport's old view.
    if (!texture.ok()) return {};
    auto view = texture->create_view();
    return view.ok() ? std::move(view).value() : gpu::TextureView{};
}

// Stores a new view for the viewport, or drops the old one when the new one could not be made.
void store_view(std::unordered_map<ViewportId, gpu::TextureView>& views, ViewportId viewport,
                gpu::TextureView view) {
    if (view) {
        views.insert_or_assign(viewport, std::move(view));
    } else {
        // The old view has the size of an earlier configuration, and the attachments of one render
        // pass must agree in size, so it can't stay in use.
        views.erase(viewport);
    }
}

}  // namespace

// Needs painter.render_state and stops the process without it. A surface already held for the
// viewport is replaced. With a width or height of zero the surface is kept but not configured, and
// it gets no views until on_window_resized brings a usable size.
void install_surface(Painter& painter, gpu::Surface surface, std::shared_ptr<const Window> window,
                     ViewportId viewport, std::uint32_t width, std::uint32_t height,
                     bool resizing) {
    if (!painter.render_state) {
        stop_abnormally("install_surface called before render_state initialization");
    }
    // Must come before the surface is moved into the state below, because its capabilities are
    // read here. The mode is chosen once per installation, and configure_surface applies it again
    // at each later configuration.
    const gpu::CompositeAlphaMode alpha_mode =
        painter.transparent_backbuffer
            ? transparent_alpha_mode(surface, painter.render_state->adapter)
            : gpu::CompositeAlphaMode::automatic;

    SurfaceState state;
    state.window_surface = std::move(surface);
    state.window = std::move(window);
    state.width = width;
    state.height = height;
    state.alpha_mode = alpha_mode;
    state.resizing = resizing;
    // The entry has to be in the map before resize_surface_and_views runs, since that function
    // looks the viewport up and stops the process when it finds nothing.
    painter.surfaces.insert_or_assign(viewport, std::move(state));

    if (width == 0) {
        log::debug(log_target::window, "The window width was zero; skipping generate textures");
        return;
    }
    if (height == 0) {
        log::debug(log_target::window, "The window height was zero; skipping generate textures");
        return;
    }
    resize_surface_and_views(painter, viewport, width, height);
}

// On entry state.width and state.height are the wanted size; on success they hold the size the
// surface took. Returns false when the adapter doesn't support the surface or the configuration is
// refused, and then leaves the wanted size in place.
bool configure_surface(SurfaceState& state, const RenderState& render_state,
                       const SurfaceConfig& config) {
    std::optional<gpu::SurfaceConfiguration> configuration =
        state.window_surface.default_config(render_state.adapter, state.width, state.height);
    if (!configuration) {
        log::error(log_target::window, "The surface isn't supported by this adapter");
        return false;
    }
    // The default configuration supplies the values not set here. The format is the renderer's
    // target format, the same one resize_surface_and_views gives to the multisample view.
    configuration->usage = gpu::TextureUsage::render_attachment;
    configuration->format = render_state.target_format;
    configuration->view_formats = {render_state.target_format};
    configuration->present_mode = config.present_mode;
    configuration->alpha_mode = state.alpha_mode;
    // A window larger than the device's textures (a desktop across several monitors) is drawn
    // at the largest size the device allows, not refused.
    const std::uint64_t most = render_state.device.limits().max_texture_dimension_2d;
    // Each side is limited on its own: with a limit of 8192, a window of 10000 × 2000 is
    // configured at 8192 × 2000. The smaller value never exceeds the 32-bit side, so the cast
    // loses nothing.
    configuration->width = static_cast<std::uint32_t>(std::min<std::uint64_t>(state.width, most));
    configuration->height = static_cast<std::uint32_t>(std::min<std::uint64_t>(state.height, most));
    if (config.desired_maximum_frame_latency) {
        configuration->desired_maximum_frame_latency = *config.desired_maximum_frame_latency;
    }
    auto applied = state.window_surface.configure(render_state.device, *configuration);
    if (!applied.ok()) return false;
    // The surface may be smaller than asked for; frames and views have the size it took.
    state.width = applied->width;
    state.height = applied->height;
    return true;
}

// Configures the surface first and makes the views second, because only the configuration settles
// the final size. A refused configuration raises the device_lost flag and returns early, leaving
// the viewport's stored views as they were.
void resize_surface_and_views(Painter& painter, ViewportId viewport, std::uint32_t width,
                              std::uint32_t height) {
    const auto found = painter.surfaces.find(viewport);
    if (!painter.render_state || found == painter.surfaces.end()) {
        stop_abnormally("resize_surface_and_views called without a render state and surface");
    }
    SurfaceState& state = found->second;
    const RenderState& render_state = *painter.render_state;
    state.width = width;
    state.height = height;
    if (!configure_surface(state, render_state, painter.configuration.surface)) {
        painter.device_lost->store(true, std::memory_order_relaxed);
        return;
    }
    // Takes over the size the surface really got. If 10000 was asked for and 8192 taken, views of
    // the old width would not match the surface's frames.
    width = state.width;
    height = state.height;

    const RendererOptions& options = painter.renderer_options;
    // Sample counts of 0 and 1 both mean no multisampling: the depth texture gets one sample and
    // no multisample view is made. With 4, both textures get four samples, as attachments of one
    // pass must have equal counts.
    const std::uint32_t samples = std::max(options.msaa_samples, 1u);
    if (options.depth_format) {
        store_view(painter.depth_views, viewport,
                   attachment_view(
                       render_state.device, "painter depth texture", width, height, samples,
                       *options.depth_format,
                       gpu::TextureUsage::render_attachment | gpu::TextureUsage::texture_binding));
    }
    if (options.msaa_samples >= 2) {
        store_view(painter.msaa_views, viewport,
                   attachment_view(render_state.device, "painter multisample texture", width,
                                   height, samples, render_state.target_format,
                                   gpu::TextureUsage::render_attachment));
    }
}

void on_window_resized(Painter& painter, ViewportId viewport, std::uint32_t width,
                       std::uint32_t height) {
    // After a failed device replacement the painter holds no surfaces, so without this return a
    // resize in that time would log the warning below.
    if (is_device_lost(painter)) return;
    if (painter.surfaces.contains(viewport)) {
        resize_surface_and_views(painter, viewport, width, height);
    } else {
        log::warn(log_target::window,
                  "Ignoring window resize notification with no surface created via "
                  "Painter::set_window()");
    }
}

// Only records the state; nothing is reconfigured here. An unknown viewport is ignored silently,
// and a repeated value changes nothing but leaves a debug record.
void on_window_resize_state_change(Painter& painter, ViewportId viewport, bool resizing) {
    const auto found = painter.surfaces.find(viewport);
    if (found == painter.surfaces.end()) return;
    if (found->second.resizing != resizing) {
        found->second.resizing = resizing;
    } else if (resizing) {
        log::debug(log_target::window,
                   "Painter::on_window_resize_state_change() redundant call while resizing");
    } else {
        log::debug(log_target::window,
                   "Painter::on_window_resize_state_change() redundant call after resizing");
    }
}

void update_surface_config(Painter& painter, const SurfaceConfig& config) {
    // An equal configuration returns before the loop, so repeating the same settings marks no
    // surface for reconfiguration.
    if (config == painter.configuration.surface) return;
    painter.configuration.surface = config;
    for (auto& [viewport, state] : painter.surfaces) state.needs_reconfigure = true;
}

void drop_closed_viewports(Painter& painter, const std::unordered_set<ViewportId>& open_viewports) {
    // A viewport leaves all three maps together, so no depth or multisample view outlives its
    // surface's entry. An empty set of open viewports drops everything.
    const auto closed = [&](const auto& entry) { return !open_viewports.contains(entry.first); };
    std::erase_if(painter.surfaces, closed);
    std::erase_if(painter.depth_views, closed);
    std::erase_if(painter.msaa_views, closed);
}

}  // namespace kavrel::painter
