/*
 * Turns a callback's viewport from points into whole pixels within the screen, gives callback
 * objects preparation hooks that do nothing, and packs an object into a paint callback. The hooks
 * return no command buffers, so an implementation overrides just those it needs.
 */
#include "painter/paint_callback.hpp"

#include <algorithm>
#include <cmath>

namespace kavrel::painter {
namespace {

std::int32_t rounded_pixel(float points, float pixels_per_point, std::uint32_t limit) {
    const float value = std::round(points * pixels_per_point);
    // The negated test sends NaN to 0 along with negative values. The upper limit is applied while
    // still in floats, so a huge value cannot overflow the cast.
    if (!(value > 0.0f)) return 0;
    return static_cast<std::int32_t>(std::min(value, static_cast<float>(limit)));
}

}  // namespace

ViewportInPixels PaintCallbackInfo::viewport_in_pixels() const {
    const auto [width, height] = screen_size_px;
    const std::int32_t left = rounded_pixel(viewport.min.x, pixels_per_point, width);
    const std::int32_t top = rounded_pixel(viewport.min.y, pixels_per_point, height);
    // Never left of the left edge, so the width cannot be negative. At 1.5 pixels per point, 10.3
    // to 20.6 becomes 15 to 31, a width of 16.
    const std::int32_t right =
        std::max(rounded_pixel(viewport.max.x, pixels_per_point, width), left);
    const std::int32_t bottom =
        std::max(rounded_pixel(viewport.max.y, pixels_per_point, height), top);
    return {left, top, right - left, bottom - top};
}

std::vector<gpu::CommandBuffer> CallbackTrait::prepare(const gpu::Device&, gpu::Queue&,
                                                       const ScreenGeometry&, gpu::CommandEncoder&,
                                                       CallbackStore&) {
    return {};
}

std::vector<gpu::CommandBuffer> CallbackTrait::finalize_prepare(const gpu::Device&, gpu::Queue&,
                                                                gpu::CommandEncoder&,
                                                                CallbackStore&) {
    return {};
}

PaintCallback make_paint_callback(const Rect& rect, std::shared_ptr<CallbackTrait> object) {
    // The payload is type-erased: whoever reads it must cast the std::any to Callback, not to the
    // object's own type.
    return {rect, std::make_shared<const std::any>(Callback{std::move(object)})};
}

}  // namespace kavrel::painter
