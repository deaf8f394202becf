/*
 * Turns PNG bytes into an owned RGBA image with stb_image; the embedded logo takes the same path
 * as other input.
 */
#include "decode_logo.hpp"

#include <climits>
#include <cstdlib>
#include <memory>

#include <stb/stb_image.h>

#include "embedded_assets.hpp"

namespace kavrel {

std::optional<LogoImage> decode_png(std::span<const std::uint8_t> png) {
    // stb_image takes the length as an int, so a longer span could not be passed whole.
    if (png.size() > static_cast<std::size_t>(INT_MAX)) return std::nullopt;
    int width = 0;
    int height = 0;
    int channels = 0;
    // Asking for 4 channels yields RGBA whatever the source holds; `channels` only receives the
    // source's count.
    const std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
        stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &width, &height, &channels,
                              4),
        stbi_image_free);
    if (!pixels || width <= 0 || height <= 0) return std::nullopt;
    LogoImage image;
    image.width = static_cast<std::uint32_t>(width);
    image.height = static_cast<std::uint32_t>(height);
    // Widened before multiplying: 256 × 256 pixels give 262144 bytes.
    const std::size_t size = std::size_t{image.width} * image.height * 4;
    image.rgba.assign(pixels.get(), pixels.get() + size);
    return image;
}

std::optional<LogoImage> decode_logo() { return decode_png(logo_png()); }

}  // namespace kavrel
