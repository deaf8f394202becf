/*
 * Chooses from a frame's surface status whether to skip the frame, reconfigure the surface or
 * replace it, and logs the case: at trace level for occluded and outdated, debug for lost and warn
 * for the rest.
 */
#include "gpu/log.hpp"
#include "painter/configuration.hpp"
#include "painter/log_targets.hpp"

namespace kavrel::painter {

SurfaceStatusAction default_surface_status_handler(const FrameStatus& status) {
    const std::string_view name = gpu::to_string(status.status);
    switch (status.status) {
        case gpu::SurfaceStatus::occluded:
            log::trace(log_target::general, "Skipping frame due to occlusion.");
            return SurfaceStatusAction::SkipFrame;
        case gpu::SurfaceStatus::outdated:
            log::trace(log_target::general, "Dropped frame with error: {}", name);
            return SurfaceStatusAction::ReconfigureSurface;
        case gpu::SurfaceStatus::lost:
            log::debug(log_target::general, "Dropped frame with error: {}", name);
            return SurfaceStatusAction::ReplaceSurface;
        // Statuses without a case of their own ask only for a skipped frame.
        default:
            log::warn(log_target::general, "Dropped frame with error: {}", name);
            return SurfaceStatusAction::SkipFrame;
    }
}

}  // namespace kavrel::painter
