#pragma once
// Multiplying alpha into 8-bit colours, as the painter expects them.

#include <cstdint>

#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

// Each colour channel times alpha / 255, rounded to the nearest value.
inline painter::Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b,
                                      std::uint8_t a) {
    auto times_alpha = [a](std::uint8_t c) {
        return static_cast<std::uint8_t>((c * a + 127) / 255);
    };
    return {times_alpha(r), times_alpha(g), times_alpha(b), a};
}

}  // namespace kavrel::shell
