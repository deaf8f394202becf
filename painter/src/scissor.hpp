#pragma once
// Clip rectangles in points to scissor rectangles in whole pixels of the target.

#include <cstdint>

#include "painter/toolkit_output.hpp"

namespace kavrel::painter {

struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Rounds to the nearest integer (halves away from zero) and saturates: negative and NaN give 0.
std::uint32_t saturating_pixel(float value);

// The clip rectangle scaled by pixels_per_point, rounded and clamped into width × height; the
// result may be empty.
PixelRect scissor_rect(const Rect& clip, float pixels_per_point, std::uint32_t width,
                       std::uint32_t height);

}  // namespace kavrel::painter
