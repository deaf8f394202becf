#pragma once
// Unicode White_Space at the ends of UTF-8 text.

#include <string_view>

namespace kavrel {

// The text without the characters of the Unicode White_Space property at either end. Bytes that
// are not well-formed UTF-8 are no white space.
std::string_view trim_white_space(std::string_view text);

}  // namespace kavrel
