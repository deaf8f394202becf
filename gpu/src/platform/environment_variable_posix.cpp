// On POSIX the environment holds bytes; only well-formed UTF-8 counts as text.

#include <cstdint>
#include <cstdlib>

#include "platform/environment_variable.hpp"

namespace kavrel::gpu::platform {

namespace {

// True when the bytes form well-formed UTF-8.
bool is_utf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto byte = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        std::uint32_t code = 0;
        // ASCII bytes stand alone. The branches after this one read the sequence length from the
        // leading bits and keep the payload bits; a stray continuation byte such as 0x80 matches
        // none of them and is refused.
        if (byte < 0x80) {
            ++i;
            continue;
        } else if ((byte & 0xE0) == 0xC0) {
            length = 2;
            code = byte & 0x1F;
        } else if ((byte & 0xF0) == 0xE0) {
            length = 3;
            code = byte & 0x0F;
        } else if ((byte & 0xF8) == 0xF0) {
            length = 4;
            code = byte & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            code = (code << 6) | (next & 0x3F);
        }
        // Indexed by length, the least code that needs that many bytes. C0 80 decodes to 0 in two
        // bytes and is refused as overlong.
        const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> environment_variable(std::string_view name) {
    const char* value = std::getenv(std::string(name).c_str());
    // An unset variable and malformed text both give an absent result, while an empty value is
    // valid and gives an empty string.
    if (!value || !is_utf8(value)) return std::nullopt;
    return std::string(value);
}

}  // namespace kavrel::gpu::platform
