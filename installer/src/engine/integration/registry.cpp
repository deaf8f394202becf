/*
 * Converts text and numbers to the bytes of registry values, turns string data back into text, and
 * words registry errors. Bytes are split and joined by shifts, so the layout does not depend on
 * the machine's byte order.
 */
#include "engine/integration/registry.hpp"

#include <fmt/format.h>

#include "engine/common/text_encoding.hpp"

namespace kavrel {

std::string registry_string_data(std::string_view text) {
    std::u16string wide = utf8_to_utf16(text);
    wide.push_back(u'\0');
    std::string data;
    data.reserve(wide.size() * 2);
    // The low byte goes first: "A" with its NUL becomes 41 00 00 00.
    for (const char16_t unit : wide) {
        data += static_cast<char>(unit & 0xFF);
        data += static_cast<char>(unit >> 8);
    }
    return data;
}

std::string registry_dword_data(std::uint32_t value) {
    std::string data(4, '\0');
    // 0x12345678 is stored as 78 56 34 12.
    for (std::size_t i = 0; i < 4; ++i) data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return data;
}

std::optional<std::string> registry_text(std::uint32_t type, std::string_view data) {
    if (type != kRegistrySz && type != kRegistryExpandSz && type != kRegistryMultiSz) {
        return std::nullopt;
    }
    std::u16string wide;
    wide.reserve(data.size() / 2);
    // The bound i + 1 leaves out an odd last byte: five bytes give two units.
    for (std::size_t i = 0; i + 1 < data.size(); i += 2) {
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(data[i]) |
                                             (static_cast<unsigned char>(data[i + 1]) << 8)));
    }
    while (!wide.empty() && wide.back() == u'\0') wide.pop_back();
    // Runs after the trailing NULs are gone, or they would become line feeds too; "a", NUL, "b",
    // NUL, NUL gives "a" and "b" with one line feed between.
    if (type == kRegistryMultiSz) {
        for (char16_t& unit : wide) {
            if (unit == u'\0') unit = u'\n';
        }
    }
    return utf16_to_utf8(wide);
}

std::string registry_error_message(const SystemError& error) {
    return fmt::format("registro do Windows: {}", system_error_text(error));
}

}  // namespace kavrel
