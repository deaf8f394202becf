#pragma once
// The target that a frame is drawn into.

#include <array>
#include <cstdint>

namespace kavrel::painter {

struct ScreenGeometry {
    std::array<std::uint32_t, 2> size_in_pixels{};  // width, height in physical pixels
    float pixels_per_point = 1.0f;
};

}  // namespace kavrel::painter
