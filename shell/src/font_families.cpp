/*
 * Keeps the font files by family and a table of the sizes asked for, where a null font means not
 * rasterised yet. A lookup that misses records the size and sets missing_, and the next rebuild
 * fills the whole table at once. Callers get the default font until then.
 */
#include "font_families.hpp"

#include <cstring>

#include "texture_store.hpp"

namespace kavrel::shell {
namespace {

// Latin-1 and general punctuation cover every text of ours ("…", "·", accents); U+FFFD stands
// for characters that were not valid UTF-8.
constexpr ImWchar glyph_ranges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0xFFFD, 0xFFFD, 0};

}  // namespace

FontFamilies::FontFamilies(ImFontAtlas& atlas, ImTextureID texture)
    : atlas_(atlas), texture_(texture) {}

void FontFamilies::add_family(std::string name, std::span<const std::uint8_t> bytes) {
    families_[name] = std::make_shared<std::vector<std::uint8_t>>(bytes.begin(), bytes.end());
    // Sizes already rasterised from an earlier face of that name are stale.
    for (auto& [key, font] : sizes_) {
        if (key.first == name && font != nullptr) {
            font = nullptr;
            missing_ = true;
        }
    }
}

ImFont* FontFamilies::font(std::string_view family, float size) {
    // An unknown family is not recorded, so asking for it never forces a rebuild.
    if (!families_.contains(family)) return default_font();
    Key key(family, size);
    auto found = sizes_.find(key);
    if (found == sizes_.end()) {
        sizes_.emplace(std::move(key), nullptr);
        missing_ = true;
        return default_font();
    }
    return found->second != nullptr ? found->second : default_font();
}

ImFont* FontFamilies::default_font() const {
    return atlas_.Fonts.empty() ? nullptr : atlas_.Fonts[0];
}

bool FontFamilies::needs_rebuild(float pixels_per_point) const {
    return missing_ || pixels_per_point != built_pixels_per_point_;
}

painter::ColorImage FontFamilies::rebuild(float pixels_per_point) {
    // Destroys every font in the atlas, so ImFont pointers handed out earlier are dead from here
    // on, and the loop below has to replace each one in sizes_.
    atlas_.Clear();
    ImFontConfig default_config;
    default_config.SizePixels = default_font_size * pixels_per_point;
    // Added first because default_font returns the atlas's first font.
    atlas_.AddFontDefault(&default_config);
    for (auto& [key, font] : sizes_) {
        auto& bytes = *families_.at(key.first);
        ImFontConfig config;
        // The bytes stay owned by families_; otherwise the atlas would free memory it did not
        // allocate.
        config.FontDataOwnedByAtlas = false;
        std::strncpy(config.Name, key.first.c_str(), sizeof(config.Name) - 1);
        // A size of 16 points at 1.5 pixels per point is rasterised at 24 pixels; the global scale
        // of 1 / 1.5 brings it back to 16 points in the layout.
        font = atlas_.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()),
                                           key.second * pixels_per_point, &config, glyph_ranges);
    }
    unsigned char* alpha = nullptr;
    int width = 0;
    int height = 0;
    atlas_.GetTexDataAsAlpha8(&alpha, &width, &height);
    atlas_.SetTexID(texture_);
    built_pixels_per_point_ = pixels_per_point;
    missing_ = false;
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    return coverage_image({alpha, w * h}, w, h);
}

}  // namespace kavrel::shell
