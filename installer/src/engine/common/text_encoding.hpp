#pragma once
// UTF-8 <-> UTF-16 conversion: the one place where text changes encoding.
// Invalid input (a bad UTF-8 sequence, an unpaired surrogate) becomes U+FFFD.

#include <string>
#include <string_view>

namespace kavrel {

std::u16string utf8_to_utf16(std::string_view text);
std::string utf16_to_utf8(std::u16string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace kavrel
