/*
 * Checks the trimming of UTF-8 text: whole white space characters go from both ends, while inner
 * spaces and incomplete byte sequences stay.
 */
#include "window/white_space.hpp"

#include <gtest/gtest.h>

namespace kavrel {
namespace {

TEST(WhiteSpace, TrimsEveryWhiteSpaceCharacterAtBothEnds) {
    struct Case {
        const char* text;
        const char* trimmed;
    };
    // The literals are split after hexadecimal escapes, which would otherwise take in the D of the
    // drive as another digit. The row with five escapes before and after the path covers U+0085,
    // U+1680 and U+200A in front and U+202F and U+205F behind.
    const Case cases[] = {
        {"  D:\\Apps \t", "D:\\Apps"},
        {"\n\r\v\fD:\\Apps\x0B", "D:\\Apps"},
        {"\xC2\xA0"
         "D:\\Apps\xC2\xA0",
         "D:\\Apps"},  // U+00A0
        {"\xE3\x80\x80"
         "D:\\Apps\xE3\x80\x80",
         "D:\\Apps"},  // U+3000
        {"\xE2\x80\xA8"
         "D:\\Apps\xE2\x80\xA8",
         "D:\\Apps"},  // U+2028
        {"\xC2\x85\xE1\x9A\x80\xE2\x80\x8A"
         "D:\\Apps\xE2\x80\xAF\xE2\x81\x9F",
         "D:\\Apps"},
        {"D:\\Minhas Apps", "D:\\Minhas Apps"},  // inside: kept
        {"\xE2\x80\x8B"
         "D:\\Apps\xE2\x80\x8B",
         "\xE2\x80\x8B"
         "D:\\Apps\xE2\x80\x8B"},  // U+200B is none
        {" D:\\Área ", "D:\\Área"},
        {" \xA0 D:\\Apps\xA0", "\xA0 D:\\Apps\xA0"},  // a lone continuation byte is no white space
        {"\xE3\x80", "\xE3\x80"},                     // a cut-off sequence
        {" \t\xC2\xA0\xE3\x80\x80 ", ""},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(trim_white_space(c.text), c.trimmed) << c.text;
}

}  // namespace
}  // namespace kavrel
