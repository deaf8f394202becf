/*
 * Checks the assets built into the setup program: the logo decodes to RGBA pixels of the expected
 * size, and both fonts start like OpenType files. The decoder is also given a tiny greyscale PNG,
 * whose pixels can be checked one by one, and damaged input, for which it must return no image.
 */
#include "window/decode_logo.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "window/embedded_assets.hpp"

namespace kavrel {
namespace {

TEST(DecodeLogo, TheEmbeddedLogoIs256SquareRgba) {
    const auto logo = decode_logo();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->width, 256u);
    EXPECT_EQ(logo->height, 256u);
    ASSERT_EQ(logo->rgba.size(), 256u * 256u * 4u);
    // Not a blank: some pixels are opaque and some transparent.
    bool opaque = false;
    bool transparent = false;
    // Starts at 3 and steps by 4 to visit only the alpha byte of each RGBA pixel.
    for (std::size_t i = 3; i < logo->rgba.size(); i += 4) {
        opaque |= logo->rgba[i] == 255;
        transparent |= logo->rgba[i] == 0;
    }
    EXPECT_TRUE(opaque);
    EXPECT_TRUE(transparent);
}

TEST(DecodeLogo, OtherFormatsBecomeRgbaAndBrokenBytesNoImage) {
    // 2 × 1 pixels, 8-bit grey, values 0x80 and 0x10.
    const std::vector<std::uint8_t> grey = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x01, 0x08, 0x00, 0x00, 0x00,
        0x00, 0xd1, 0x49, 0x20, 0x56, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9c, 0x63, 0x68, 0x10, 0x00, 0x00, 0x01, 0x13, 0x00, 0x91, 0xd3, 0xb5, 0xa6, 0xac,
        0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
    // Grey is copied to the three colours and alpha is filled in as 255, so 0x80 becomes 80 80 80
    // FF and two pixels give eight bytes.
    const auto image = decode_png(grey);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, 2u);
    EXPECT_EQ(image->height, 1u);
    EXPECT_EQ(image->rgba,
              (std::vector<std::uint8_t>{0x80, 0x80, 0x80, 255, 0x10, 0x10, 0x10, 255}));

    const auto png = logo_png();
    // The first half still begins with a valid signature, so the failure has to come from the
    // image data being cut short, and no partly decoded image may be returned.
    EXPECT_FALSE(decode_png(png.first(png.size() / 2)));
    EXPECT_FALSE(decode_png(png.subspan(8)));  // no signature
    EXPECT_FALSE(decode_png({}));
}

TEST(EmbeddedAssets, BothInterFacesAreOpenTypeFonts) {
    for (const auto font : {inter_regular_font(), inter_bold_font()}) {
        // Also guards the reads of the first four bytes below.
        ASSERT_GT(font.size(), 100'000u);
        // "OTTO" (CFF outlines) or 0x00010000 (TrueType outlines).
        const bool cff = font[0] == 'O' && font[1] == 'T' && font[2] == 'T' && font[3] == 'O';
        const bool truetype = font[0] == 0 && font[1] == 1 && font[2] == 0 && font[3] == 0;
        EXPECT_TRUE(cff || truetype);
    }
    // Different sizes show that the two functions don't return the same font.
    EXPECT_NE(inter_regular_font().size(), inter_bold_font().size());
}

}  // namespace
}  // namespace kavrel
