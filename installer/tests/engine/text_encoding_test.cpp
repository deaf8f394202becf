/*
 * Checks the UTF-8 and UTF-16 conversions in both directions, with the replacement of malformed
 * input, and the strict UTF-8 validator.
 */
#include "engine/common/text_encoding.hpp"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(TextEncoding, RoundTripsAndReplacesInvalidInput) {
    const std::string text = "Área de Trabalho · 𝄞 …";
    EXPECT_EQ(utf16_to_utf8(utf8_to_utf16(text)), text);
    // U+1D11E less 0x10000 is 0xD11E: its upper bits 0x34 give 0xD834, its low ten bits 0x11E give
    // 0xDD1E.
    EXPECT_EQ(utf8_to_utf16("\xF0\x9D\x84\x9E"), (std::u16string{0xD834, 0xDD1E}));
    // Split literal: a b directly after \xBD would be read as part of the hex escape.
    EXPECT_EQ(utf16_to_utf8(std::u16string{u'a', 0xD800, u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(utf8_to_utf16("a\xFF" "b"), (std::u16string{u'a', 0xFFFD, u'b'}));
}

TEST(TextEncoding, ValidatesUtf8) {
    EXPECT_TRUE(is_valid_utf8("kavrel-atelo.exe\nlicencas\\a.txt\n"));
    EXPECT_TRUE(is_valid_utf8("ção"));
    EXPECT_FALSE(is_valid_utf8("\xC3"));              // truncated
    EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));          // overlong "/"
    EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xF4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(is_valid_utf8("caf\xE9"));           // Latin-1
}

}  // namespace
}  // namespace kavrel
