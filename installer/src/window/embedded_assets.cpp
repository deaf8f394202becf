/*
 * Hands out the assets linked into the executable as spans over their own memory, so the views
 * hold for the whole run.
 */
#include "embedded_assets.hpp"

extern "C" {
// Only the addresses count: each end symbol lies one past its asset's last byte.
extern const std::uint8_t kavrel_logo_png_begin[];
extern const std::uint8_t kavrel_logo_png_end[];
extern const std::uint8_t kavrel_inter_regular_begin[];
extern const std::uint8_t kavrel_inter_regular_end[];
extern const std::uint8_t kavrel_inter_bold_begin[];
extern const std::uint8_t kavrel_inter_bold_end[];
}

namespace kavrel {

std::span<const std::uint8_t> logo_png() { return {kavrel_logo_png_begin, kavrel_logo_png_end}; }

std::span<const std::uint8_t> inter_regular_font() {
    return {kavrel_inter_regular_begin, kavrel_inter_regular_end};
}

std::span<const std::uint8_t> inter_bold_font() {
    return {kavrel_inter_bold_begin, kavrel_inter_bold_end};
}

}  // namespace kavrel
