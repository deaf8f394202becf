#pragma once
// Fonts from memory as named families, rasterised into ImGui's atlas at the sizes asked for and
// at the window's pixels per point, so that text stays crisp at any display scaling.
//
// ImGui rasterises each size apart and only between frames. A frame that asks for a size the
// atlas lacks gets the default font for it and marks the atlas for a rebuild; the shell then
// rebuilds and lays the frame out again before painting it.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <imgui.h>

#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

// Size in points of ImGui's default font.
inline constexpr float default_font_size = 13.0f;

// ImGui's global font scale for an atlas rasterised at `pixels_per_point`: glyphs are laid out in
// points and painted at one atlas pixel per physical pixel, never magnified.
inline float font_global_scale(float pixels_per_point) { return 1.0f / pixels_per_point; }

class FontFamilies {
  public:
    // The atlas is the ImGui context's; `texture` is the id its pixels go out under.
    FontFamilies(ImFontAtlas& atlas, ImTextureID texture);

    // Registers (or replaces) a family with one face, from the font file's bytes.
    void add_family(std::string name, std::span<const std::uint8_t> bytes);
    // The family's font at `size` points; the default font while the family is unknown or the
    // size is not in the atlas yet (the atlas then needs a rebuild).
    ImFont* font(std::string_view family, float size);
    // ImGui's default font.
    ImFont* default_font() const;

    // True when the atlas lacks a size asked for or was rasterised at another scale.
    bool needs_rebuild(float pixels_per_point) const;
    // Rasterises every family size asked for so far, and the default font, at the scale; returns
    // the atlas pixels, premultiplied white with the coverage as alpha.
    painter::ColorImage rebuild(float pixels_per_point);

  private:
    using Key = std::pair<std::string, float>;
    ImFontAtlas& atlas_;
    ImTextureID texture_;
    std::map<std::string, std::shared_ptr<std::vector<std::uint8_t>>, std::less<>> families_;
    std::map<Key, ImFont*> sizes_;  // null: asked for, not rasterised yet
    float built_pixels_per_point_ = 0;
    bool missing_ = true;
};

}  // namespace kavrel::shell
