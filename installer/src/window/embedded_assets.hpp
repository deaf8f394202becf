#pragma once
// The window's assets, built into the executable: read in place, never copied.

#include <cstdint>
#include <span>

namespace kavrel {

// The logo, a 256 × 256 RGBA PNG.
std::span<const std::uint8_t> logo_png();
// Debian's Inter faces, regular and bold (OpenType).
std::span<const std::uint8_t> inter_regular_font();
std::span<const std::uint8_t> inter_bold_font();

}  // namespace kavrel
