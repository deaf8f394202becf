#include "white_space.hpp"

#include <cstddef>
#include <cstdint>

namespace kavrel {
namespace {

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Every White_Space character is below U+10000, so one to three bytes.
struct Decoded {
    char32_t code_point;
    std::size_t length;  // 0: not a well-formed sequence
};

Decoded decode_at(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
    const auto continuation = [&](std::size_t i) {
        return at + i < text.size() && (byte(i) & 0xC0) == 0x80;
    };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80) return {lead, 1};
    if (lead >= 0xC2 && lead < 0xE0 && continuation(1)) {
        return {static_cast<char32_t>((lead & 0x1F) << 6 | (byte(1) & 0x3F)), 2};
    }
    if (lead >= 0xE0 && lead < 0xF0 && continuation(1) && continuation(2)) {
        const char32_t c = (lead & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
        if (c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) return {c, 3};
    }
    return {0, 0};
}

// The length of the white-space character that ends at `end`, or 0.
std::size_t white_space_ending_at(std::string_view text, std::size_t end) {
    for (std::size_t length = 1; length <= 3 && length <= end; ++length) {
        const Decoded decoded = decode_at(text, end - length);
        if (decoded.length == length) return is_white_space(decoded.code_point) ? length : 0;
    }
    return 0;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const Decoded decoded = decode_at(text, begin);
        if (decoded.length == 0 || !is_white_space(decoded.code_point)) break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t length = white_space_ending_at(text, end);
        if (length == 0 || end - length < begin) break;
        end -= length;
    }
    return text.substr(begin, end - begin);
}

}  // namespace kavrel
