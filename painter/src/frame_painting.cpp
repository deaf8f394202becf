// One frame of one viewport: surface upkeep, texture changes, buffer uploads, the frame request,
// the render pass (into a capture with screenshot requests), submission and presentation.

#include <mutex>
#include <shared_mutex>

#include "abnormal_stop.hpp"
#include "capture.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter/painter.hpp"
#include "painter_internal.hpp"
#include "recovery.hpp"

namespace kavrel::painter {
namespace {

// Seconds as whole seconds plus nanoseconds, in 32-bit floats.
float seconds(std::chrono::nanoseconds elapsed) {
    // The cast drops the fraction, so 2.5 s splits into 2 and 500,000,000 ns, which add up to
    // 2.5f. Converting the parts separately keeps the nanosecond count below one billion before it
    // becomes a float.
    const auto whole = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    return static_cast<float>(whole.count()) +
           static_cast<float>((elapsed - whole).count()) / 1'000'000'000.0f;
}

// Relaxed order is enough because the flag publishes no other data. Raising it does not stop the
// current call by itself: paint tests it after the upload, and the next paint call starts with
// recovery.
void raise(const Painter& painter) { painter.device_lost->store(true, std::memory_order_relaxed); }

void request_repaint(const Painter& painter, ViewportId viewport) {
    painter.context->request_repaint(viewport, std::chrono::nanoseconds::zero());
}

// Surfaces marked for replacement get a new one of the old size; false when it cannot be made
// (the viewport then has no surface).
bool replace_marked_surface(Painter& painter, ViewportId viewport,
                            const std::shared_ptr<const Window>& window) {
    // True also covers a viewport with no surface at all; paint_and_update_textures looks the
    // viewport up again and handles that case.
    const auto found = painter.surfaces.find(viewport);
    if (found == painter.surfaces.end() || !found->second.needs_new_surface) return true;
    // Moving the state out first keeps its size and resizing flag past the erase. While the new
    // surface is being made the map has no entry, so a failure leaves the viewport without one.
    SurfaceState old = std::move(found->second);
    painter.surfaces.erase(found);
    auto surface = create_window_surface(painter.instance, *window);
    if (!surface.ok()) {
        log::error(log_target::window, "Failed to recreate surface for {}: {}",
                   viewport_text(viewport), to_string(surface.error()));
        return false;
    }
    install_surface(painter, std::move(surface).value(), window, viewport, old.width, old.height,
                    old.resizing);
    return true;
}

std::optional<gpu::RenderPassDepthStencilAttachment> depth_attachment(const Painter& painter,
                                                                      ViewportId viewport) {
    // A viewport without a depth view gets a render pass without a depth attachment.
    const auto found = painter.depth_views.find(viewport);
    if (found == painter.depth_views.end()) return std::nullopt;
    const gpu::TextureFormat format =
        painter.renderer_options.depth_format.value_or(gpu::TextureFormat::undefined);
    gpu::RenderPassDepthStencilAttachment attachment;
    attachment.view = found->second;
    // Depth is cleared to the farthest value and discarded after the pass, so no frame can rely on
    // the depth of the one before. A combined format passes both this test and the stencil test; a
    // depth-only format leaves the stencil operations at their defaults.
    if (gpu::has_depth_aspect(format)) {
        attachment.depth_load_op = gpu::LoadOp::clear;
        attachment.depth_store_op = gpu::StoreOp::discard;
        attachment.depth_clear_value = 1.0f;
    }
    if (gpu::has_stencil_aspect(format)) {
        attachment.stencil_load_op = gpu::LoadOp::clear;
        attachment.stencil_store_op = gpu::StoreOp::discard;
        attachment.stencil_clear_value = 0;
    }
    return attachment;
}

// The state of one paint call past its opening.
class FramePainting {
  public:
    // Holds references only, so the object must not outlive the paint call, and the viewport's
    // entry in painter.surfaces must not be erased while it runs.
    FramePainting(Painter& painter, ViewportId viewport, SurfaceState& state,
                  RenderState& render_state, const std::shared_ptr<const Window>& window)
        : painter_(painter),
          viewport_(viewport),
          state_(state),
          render_state_(render_state),
          window_(window) {}

    float paint(float pixels_per_point, const std::array<float, 4>& clear_color,
                std::span<const ClippedPrimitive> primitives, TextureChanges& texture_changes,
                ScreenshotRequests& screenshot_requests);

  private:
    // Drops the frame's recorded work and submits an empty list, as every dropped frame does.
    float abandon(float result) {
        // The result is passed through, so a dropped frame still reports the time spent waiting
        // for a surface frame. Texture frees not yet carried out stay in the caller's list.
        callback_buffers_.clear();
        encoder_ = {};
        render_state_.queue.submit(std::vector<gpu::CommandBuffer>{});
        return result;
    }
    void upload(const ScreenGeometry& screen, std::span<const ClippedPrimitive> primitives,
                TextureChanges& texture_changes);
    // Steps 9 and 10: the frame, or what the status handler made of its absence.
    std::optional<gpu::SurfaceFrame> request_frame(float& result);
    void answer_surface_status(const FrameStatus& status);
    // Records the render pass (and the capture copy); false when nothing could be recorded.
    bool draw(const std::optional<gpu::SurfaceFrame>& frame, const ScreenGeometry& screen,
              const std::array<float, 4>& clear_color, std::span<const ClippedPrimitive> primitives,
              bool capturing, std::optional<gpu::Buffer>& capture_buffer);

    Painter& painter_;
    ViewportId viewport_;
    SurfaceState& state_;
    RenderState& render_state_;
    const std::shared_ptr<const Window>& window_;
    // Empty until paint has created an encoder, and emptied again by abandon.
    gpu::CommandEncoder encoder_;
    // Filled by upload and held until paint submits them together with the frame's own commands.
    std::vector<gpu::CommandBuffer> callback_buffers_;
};

void FramePainting::upload(const ScreenGeometry& screen,
                           std::span<const ClippedPrimitive> primitives,
                           TextureChanges& texture_changes) {
    // Exclusive, because texture and buffer updates change the renderer that draw later reads
    // under a shared lock.
    std::unique_lock lock(render_state_.renderer->lock);
    Renderer& renderer = render_state_.renderer->renderer;
    gpu::Queue queue = render_state_.queue;
    for (auto& [id, deltas] : texture_changes.set) {
        for (const ImageDelta& delta : deltas) {
            renderer.update_texture(render_state_.device, queue, id, delta);
        }
    }
    // Emptied as soon as the uploads are made, even if the frame is dropped later, so passing the
    // same changes again does not repeat them.
    texture_changes.set.clear();
    callback_buffers_ =
        renderer.update_buffers(render_state_.device, queue, encoder_, primitives, screen);
}

void FramePainting::answer_surface_status(const FrameStatus& status) {
    // A timeout asks for another paint whatever action the handler picks, so even SkipFrame leads
    // to a retry.
    if (status.status == gpu::SurfaceStatus::timeout) request_repaint(painter_, viewport_);
    switch ((*painter_.configuration.on_surface_status)(status)) {
        case SurfaceStatusAction::SkipFrame:
            break;
        case SurfaceStatusAction::ReconfigureSurface:
            // A surface without a size has nothing to configure until the window has one.
            if (state_.width != 0 && state_.height != 0 &&
                !configure_surface(state_, render_state_, painter_.configuration.surface)) {
                // A surface that cannot be configured is treated as a lost device; the repaint
                // requested below then gives recovery its chance to run.
                raise(painter_);
            }
            request_repaint(painter_, viewport_);
            break;
        case SurfaceStatusAction::ReplaceSurface:
            // Only marks the surface. Replacing it here would erase the map entry that state_
            // refers to, so replace_marked_surface does it at the start of the next paint.
            state_.needs_new_surface = true;
            request_repaint(painter_, viewport_);
            break;
    }
}

std::optional<gpu::SurfaceFrame> FramePainting::request_frame(float& result) {
    // A window attached without a size has an unconfigured surface: it counts as occluded.
    if (state_.width == 0 || state_.height == 0) {
        // No acquire is attempted, so the result keeps its zero, but the status handler still
        // decides what happens next.
        answer_surface_status(FrameStatus{gpu::SurfaceStatus::occluded, {}});
        return std::nullopt;
    }
    const MonotonicInstant start = now(painter_);
    FrameStatus status = state_.window_surface.acquire();
    // Written before the status is examined, so the waiting time counts even when no frame came
    // back.
    result = seconds(now(painter_) - start);
    switch (status.status) {
        case gpu::SurfaceStatus::success:
            return std::move(status.frame);
        case gpu::SurfaceStatus::suboptimal:
            // The frame is still usable and is drawn as it is. Reconfiguring waits for the next
            // paint, which does it before acquiring, when no frame of this surface is held.
            state_.needs_reconfigure = true;
            return std::move(status.frame);
        default:
            answer_surface_status(status);
            return std::nullopt;
    }
}

bool FramePainting::draw(const std::optional<gpu::SurfaceFrame>& frame,
                         const ScreenGeometry& screen, const std::array<float, 4>& clear_color,
                         std::span<const ClippedPrimitive> primitives, bool capturing,
                         std::optional<gpu::Buffer>& capture_buffer) {
    // Shared access is enough here: upload has finished changing the renderer and rendering takes
    // it as it stands.
    std::shared_lock lock(render_state_.renderer->lock);
    const gpu::Device& device = render_state_.device;
    std::optional<gpu::Texture> frame_texture;
    if (frame) frame_texture = frame->texture();

    gpu::Result<gpu::TextureView> target = gpu::Error{};
    if (capturing) {
        // Without a surface frame the capture takes the size and format from the stored state. For
        // example, an 800 × 600 window whose acquire timed out is still captured at 800 × 600,
        // while a window without a size ends in the warning below.
        const gpu::Extent3d size =
            frame_texture ? frame_texture->size() : gpu::Extent3d{state_.width, state_.height, 1};
        const gpu::TextureFormat format =
            frame_texture ? frame_texture->format() : render_state_.target_format;
        if (size.width == 0 || size.height == 0) {
            log::warn(log_target::window, "Cannot capture a screenshot of a zero-sized surface");
            return false;
        }
        // Made once and kept for later captures, which change only its size; the format is that of
        // the first capture.
        if (!painter_.capture_state) {
            painter_.capture_state =
                std::make_shared<CaptureState>(create_capture_state(device, size, format));
        }
        resize_capture_texture(*painter_.capture_state, device, size);
        target = painter_.capture_state->capture_texture.create_view();
    } else {
        // The frame is present here, because paint has already dropped the case with neither a
        // frame nor a capture.
        target = frame_texture->create_view();
    }
    if (!target.ok()) return false;

    gpu::RenderPassColorAttachment color;
    const auto msaa = painter_.msaa_views.find(viewport_);
    // Both the sample count and a view for this viewport are needed. With them the pass draws into
    // the multisampled view and resolves into the target; otherwise it draws straight into the
    // target.
    if (painter_.renderer_options.msaa_samples >= 2 && msaa != painter_.msaa_views.end()) {
        color.view = msaa->second;
        color.resolve_target = target.value();
    } else {
        color.view = target.value();
    }
    color.load_op = gpu::LoadOp::clear;
    color.store_op = gpu::StoreOp::store;
    color.clear_value = {clear_color[0], clear_color[1], clear_color[2], clear_color[3]};
    gpu::RenderPass pass = encoder_.begin_render_pass(
        {"gui render pass", {color}, depth_attachment(painter_, viewport_)});
    render_state_.renderer->renderer.render(pass, primitives, screen);
    // The pass has to end before the capture copy is recorded, as an encoder accepts no copies
    // while a pass is open.
    pass.end();

    if (capturing) {
        // When capturing, the pass above drew only into the capture texture; the surface gets its
        // image from this call, and only if there is a frame.
        capture_buffer =
            copy_capture_textures(*painter_.capture_state, device, frame_texture, encoder_);
    }
    return true;
}

float FramePainting::paint(float pixels_per_point, const std::array<float, 4>& clear_color,
                           std::span<const ClippedPrimitive> primitives,
                           TextureChanges& texture_changes,
                           ScreenshotRequests& screenshot_requests) {
    // Runs a frame in a fixed order: upload, reconfigure, acquire, draw, submit, free textures,
    // read back, present. Each early exit goes through abandon.
    auto encoder = render_state_.device.create_command_encoder({"encoder"});
    if (!encoder.ok()) {
        raise(painter_);
        return abandon(0.0f);
    }
    encoder_ = std::move(encoder).value();
    const ScreenGeometry screen{{state_.width, state_.height}, pixels_per_point};

    upload(screen, primitives, texture_changes);
    {
        // upload released its exclusive lock when it returned; taking this one while still holding
        // that would block the thread on itself.
        std::shared_lock lock(render_state_.renderer->lock);
        if (render_state_.renderer->renderer.buffers_failed) raise(painter_);
    }
    // Catches the failure just raised as well as a loss reported by the GPU layer from another
    // thread, before a surface frame is acquired for nothing.
    if (is_device_lost(painter_)) return abandon(0.0f);

    // Must come before the acquire, since a surface cannot be reconfigured while one of its frames
    // is held. The mark is cleared only on success, and a surface without a size keeps it until it
    // has one.
    if (state_.needs_reconfigure && state_.width != 0 && state_.height != 0) {
        if (!configure_surface(state_, render_state_, painter_.configuration.surface)) {
            raise(painter_);
            return abandon(0.0f);
        }
        state_.needs_reconfigure = false;
    }

    float result = 0.0f;
    std::optional<gpu::SurfaceFrame> frame = request_frame(result);
    const bool capturing = !screenshot_requests.empty();
    // With screenshot requests the work goes on without a surface frame, drawing into the capture
    // texture alone.
    if (!frame && !capturing) return abandon(result);

    std::optional<gpu::Buffer> capture_buffer;
    if (!draw(frame, screen, clear_color, primitives, capturing, capture_buffer)) {
        return abandon(result);
    }

    auto finished = encoder_.finish();
    if (!finished.ok()) return abandon(result);
    // The callbacks' buffers go first so that what they prepare is ready when the frame's render
    // pass uses it.
    std::vector<gpu::CommandBuffer> buffers = std::move(callback_buffers_);
    buffers.push_back(std::move(finished).value());
    const MonotonicInstant submit_start = now(painter_);
    render_state_.queue.submit(std::move(buffers));
    const float submit_seconds = seconds(now(painter_) - submit_start);

    {
        // Textures are freed only after submission, because the commands recorded for this frame
        // may still draw with them.
        std::unique_lock lock(render_state_.renderer->lock);
        for (const TextureId& id : texture_changes.free) {
            render_state_.renderer->renderer.free_texture(id);
        }
        texture_changes.free.clear();
    }

    if (capture_buffer) {
        // Mapping is requested after submission, since a buffer that is mapped or waiting to be
        // mapped cannot be used by submitted commands. The requests move to the read-back here.
        read_screen_rgba(*painter_.capture_state, *capture_buffer, std::move(screenshot_requests));
    }
    // The returned time adds up only acquire, submit and present: 0.004 s, 0.001 s and 0.002 s
    // give 0.007, while upload and recording are left out.
    result += submit_seconds;

    if (frame) {
        window_->pre_present_notify();
        const MonotonicInstant present_start = now(painter_);
        frame->present();
        result += seconds(now(painter_) - present_start);
    }
    return result;
}

}  // namespace

float paint_and_update_textures(Painter& painter, ViewportId viewport, float pixels_per_point,
                                const std::array<float, 4>& clear_color,
                                std::span<const ClippedPrimitive> primitives,
                                TextureChanges& texture_changes,
                                ScreenshotRequests screenshot_requests,
                                const std::shared_ptr<const Window>& window) {
    // Checked first because surface replacement and presentation dereference the window without a
    // test of their own.
    if (!window) stop_abnormally("paint_and_update_textures called without a window");
    // Recovery comes before any other use of the device. Unless it answers return_zero, the call
    // goes on and paints with whatever render state the painter then has.
    if (is_device_lost(painter) &&
        replace_lost_device(painter, viewport, window) == RecoveryOutcome::return_zero) {
        return 0.0f;
    }
    float result = 0.0f;
    if (replace_marked_surface(painter, viewport, window) && painter.render_state) {
        const auto found = painter.surfaces.find(viewport);
        if (found == painter.surfaces.end()) {
            // A viewport without a surface draws nothing, and its texture changes stay with the
            // caller.
            painter.render_state->queue.submit(std::vector<gpu::CommandBuffer>{});
        } else {
            result = FramePainting(painter, viewport, found->second, *painter.render_state, window)
                         .paint(pixels_per_point, clear_color, primitives, texture_changes,
                                screenshot_requests);
        }
    }
    // Requests that no read-back took over end with this call and are not carried into a later
    // frame.
    screenshot_requests.clear();
    // A loss during this call needs another paint, as recovery runs only at the start of one and
    // an idle viewport might not paint again by itself.
    if (is_device_lost(painter)) request_repaint(painter, viewport);
    return result;
}

}  // namespace kavrel::painter
