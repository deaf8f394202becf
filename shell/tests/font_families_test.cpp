/*
 * Runs FontFamilies on a real font file and an ImGui atlas, without a window or a painter. The
 * tests follow one cycle: font() notes a size that is missing and returns the default font,
 * rebuild() rasterises the noted sizes, and the next font() call returns the real face.
 */
#include "font_families.hpp"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

namespace kavrel::shell {
namespace {

// A file that cannot be opened gives no bytes, which SetUp() reports with the path.
std::vector<std::uint8_t> read_font() {
    std::ifstream file(KAVREL_TEST_FONT, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

class FontFamiliesTest : public testing::Test {
  protected:
    void SetUp() override {
        bytes_ = read_font();
        ASSERT_FALSE(bytes_.empty()) << KAVREL_TEST_FONT;
        fonts_.add_family("inter", bytes_);
    }
    // Declared before fonts_, whose initialiser takes the atlas.
    ImFontAtlas atlas_;
    FontFamilies fonts_{atlas_, 42};
    std::vector<std::uint8_t> bytes_;
};

TEST_F(FontFamiliesTest, SizesAskedForAreRasterisedAtThePixelScale) {
    fonts_.rebuild(1.0f);
    ImFont* fallback = fonts_.default_font();
    ASSERT_NE(fallback, nullptr);
    // Not in the atlas yet: the default font stands in and the atlas wants a rebuild.
    EXPECT_EQ(fonts_.font("inter", 12.5f), fallback);
    EXPECT_TRUE(fonts_.needs_rebuild(1.0f));

    const auto pixels = fonts_.rebuild(2.0f);
    EXPECT_FALSE(fonts_.needs_rebuild(2.0f));
    EXPECT_TRUE(fonts_.needs_rebuild(1.5f));
    // Sizes are asked for in points and rasterised in pixels: 12.5 at scale 2 gives 25.
    ImFont* inter = fonts_.font("inter", 12.5f);
    ASSERT_NE(inter, fonts_.default_font());
    EXPECT_EQ(inter->FontSize, 25.0f);
    EXPECT_EQ(fonts_.default_font()->FontSize, 26.0f);
    EXPECT_EQ(atlas_.TexID, 42u);
    EXPECT_EQ(pixels.width, static_cast<std::size_t>(atlas_.TexWidth));
    EXPECT_EQ(pixels.height, static_cast<std::size_t>(atlas_.TexHeight));
    EXPECT_EQ(pixels.pixels.size(), pixels.width * pixels.height);
}

TEST_F(FontFamiliesTest, FacesCoverOurTexts) {
    // Called only to note the size, so that the rebuild includes it.
    fonts_.font("inter", 15);
    fonts_.rebuild(1.0f);
    ImFont* inter = fonts_.font("inter", 15);
    for (ImWchar c : {u'ã', u'ç', u'Á', u'é', u'…', u'·'}) {
        // The plain lookup would return a substitute glyph and hide a missing one.
        EXPECT_NE(inter->FindGlyphNoFallback(c), nullptr) << int(c);
    }
}

TEST_F(FontFamiliesTest, UnknownFamiliesGetTheDefaultFontWithoutARebuild) {
    fonts_.rebuild(1.0f);
    EXPECT_EQ(fonts_.font("inter-bold", 15), fonts_.default_font());
    EXPECT_FALSE(fonts_.needs_rebuild(1.0f));
}

TEST_F(FontFamiliesTest, ReplacingAFamilyRasterisesItsSizesAgain) {
    fonts_.font("inter", 15);
    fonts_.rebuild(1.0f);
    fonts_.add_family("inter", bytes_);
    EXPECT_TRUE(fonts_.needs_rebuild(1.0f));
    // The new bytes are not rasterised yet, so the default font stands in again.
    EXPECT_EQ(fonts_.font("inter", 15), fonts_.default_font());
    fonts_.rebuild(1.0f);
    EXPECT_NE(fonts_.font("inter", 15), fonts_.default_font());
}

}  // namespace
}  // namespace kavrel::shell
