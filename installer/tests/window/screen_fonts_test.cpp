#include "window/screen_fonts.hpp"

#include <gtest/gtest.h>

#include "font_families.hpp"
#include "window/embedded_assets.hpp"

namespace kavrel {
namespace {

// The shell's registry with the two faces as create_app registers them.
class ScreenFontsTest : public testing::TestWithParam<float> {
  protected:
    ScreenFontsTest() {
        fonts_.add_family("inter", inter_regular_font());
        fonts_.add_family("inter-bold", inter_bold_font());
    }
    ImFontAtlas atlas_;
    shell::FontFamilies fonts_{atlas_, 7};
};

TEST_P(ScreenFontsTest, EveryScreenFontIsRasterisedAtItsPixelSizeWithOurCharacters) {
    const float pixels_per_point = GetParam();
    // The first frame asks for every font; the rebuild between frames rasterises them.
    for (const ScreenFont& f : screen_fonts) fonts_.font(f.family, f.size);
    fonts_.rebuild(pixels_per_point);
    ASSERT_FALSE(fonts_.needs_rebuild(pixels_per_point));

    for (const ScreenFont& f : screen_fonts) {
        SCOPED_TRACE(std::string(f.family) + " " + std::to_string(f.size));
        ImFont* font = fonts_.font(f.family, f.size);
        ASSERT_NE(font, fonts_.default_font());
        ASSERT_NE(font->ConfigData, nullptr);
        EXPECT_STREQ(font->ConfigData->Name, std::string(f.family).c_str());
        // Rasterised at size × pixels per point, and painted one atlas pixel to one pixel.
        EXPECT_EQ(font->ConfigData->SizePixels, f.size * pixels_per_point);
        EXPECT_EQ(font->FontSize, f.size * pixels_per_point);
        EXPECT_EQ(font->Scale, 1.0f);
        EXPECT_EQ(font->FontSize * shell::font_global_scale(pixels_per_point), f.size);
        EXPECT_EQ(shell::font_global_scale(pixels_per_point) * pixels_per_point, 1.0f);
        for (ImWchar c : {u'…', u'ã', u'ç', u'é', u'·'}) {
            const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
            ASSERT_NE(glyph, nullptr) << "U+" << std::hex << int(c);
            EXPECT_TRUE(glyph->Visible) << "U+" << std::hex << int(c);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(PixelsPerPoint, ScreenFontsTest, testing::Values(1.0f, 2.0f));

}  // namespace
}  // namespace kavrel
