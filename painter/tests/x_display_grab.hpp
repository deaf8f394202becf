#pragma once
// Grabs of the X display that a program under Wine runs on: the root window through xwd, read
// back as RGBA pixels.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "painter/toolkit_output.hpp"

namespace kavrel::painter::testing {

// A grab of the whole root window, rows from the top; alpha is 255.
struct RootGrab {
    ColorImage image;
};

// The pixels of an xwd file (ZPixmap, TrueColor, 24 or 32 bits a pixel), or why not.
std::variant<RootGrab, std::string> parse_xwd(std::span<const std::byte> file);

// True when the process runs under Wine, which can start the display's own programs.
bool can_grab_x_display();
// Runs `xwd -root` on the display of this Wine process and parses its file, or why not.
std::variant<RootGrab, std::string> grab_x_root();

}  // namespace kavrel::painter::testing
