#pragma once
// The decoded logo: 8-bit RGBA pixels, rows from the top.

#include <cstdint>
#include <vector>

namespace kavrel {

struct LogoImage {
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

}  // namespace kavrel
