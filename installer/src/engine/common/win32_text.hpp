#pragma once
// Text at the Win32 boundary: UTF-8 inside, UTF-16 (wchar_t) for the system. Windows only.

#include <string>
#include <string_view>

#include "engine/common/text_encoding.hpp"

namespace kavrel {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Win32 text is UTF-16");

inline std::wstring to_wide(std::string_view text) {
    const std::u16string wide = utf8_to_utf16(text);
    return std::wstring(wide.begin(), wide.end());
}

inline std::string from_wide(std::wstring_view text) {
    return utf16_to_utf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

}  // namespace kavrel
