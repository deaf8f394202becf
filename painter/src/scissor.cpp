/*
 * Turns clip rectangles in points into pixel rectangles that stay inside the target, by scaling,
 * rounding and clamping each edge.
 */
#include "scissor.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kavrel::painter {

std::uint32_t saturating_pixel(float value) {
    const float rounded = std::round(value);
    // Written as a negation so that NaN, which fails every ordered comparison, also gives 0.
    if (!(rounded > 0.0f)) return 0;
    // 4294967296.0f is the first float above the range; everything from it up saturates.
    if (rounded >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(rounded);
}

PixelRect scissor_rect(const Rect& clip, float pixels_per_point, std::uint32_t width,
                       std::uint32_t height) {
    const std::uint32_t x0 = std::min(saturating_pixel(clip.min.x * pixels_per_point), width);
    const std::uint32_t y0 = std::min(saturating_pixel(clip.min.y * pixels_per_point), height);
    // Using x0 as the lower bound gives an inverted clip width 0 instead of a wrapped unsigned
    // difference.
    const std::uint32_t x1 = std::clamp(saturating_pixel(clip.max.x * pixels_per_point), x0, width);
    const std::uint32_t y1 =
        std::clamp(saturating_pixel(clip.max.y * pixels_per_point), y0, height);
    return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace kavrel::painter
