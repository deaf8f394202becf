#pragma once
// Every face and size that the screens ask for: the layout names its fonts from this list only,
// so that a test can check each of them in the shell's atlas.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kavrel {

struct ScreenFont {
    std::string_view family;  // as create_app registers it
    float size;               // points
};

// The fonts, named by face and size.
enum class FontName : std::uint8_t {
    regular_12_5,
    regular_13,  // the panel's default, for widgets without a font of their own
    regular_14,
    regular_15,
    bold_15,
    bold_17,
    bold_18,
    bold_20,
    bold_30,
};

inline constexpr std::array<ScreenFont, 9> screen_fonts = {{
    {"inter", 12.5f},
    {"inter", 13.0f},
    {"inter", 14.0f},
    {"inter", 15.0f},
    {"inter-bold", 15.0f},
    {"inter-bold", 17.0f},
    {"inter-bold", 18.0f},
    {"inter-bold", 20.0f},
    {"inter-bold", 30.0f},
}};
static_assert(static_cast<std::size_t>(FontName::bold_30) + 1 == screen_fonts.size());

constexpr const ScreenFont& screen_font(FontName name) {
    return screen_fonts[static_cast<std::size_t>(name)];
}

}  // namespace kavrel
