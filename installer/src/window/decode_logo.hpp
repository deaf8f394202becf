#pragma once
// The embedded logo as pixels, for the window icon and the header's texture.

#include <cstdint>
#include <optional>
#include <span>

#include "logo_image.hpp"

namespace kavrel {

// Decodes PNG bytes to 8-bit RGBA; none on any decoding error.
std::optional<LogoImage> decode_png(std::span<const std::uint8_t> png);

// The embedded logo, decoded afresh on every call.
std::optional<LogoImage> decode_logo();

}  // namespace kavrel
