/*
 * Centres the framed window on the area, then steps inside the frame to get the content corner.
 */
#include "window_placement.hpp"

#include <algorithm>

namespace kavrel::shell {

ScreenPoint centred_content_position(const ScreenRect& area, int content_width, int content_height,
                                     const FrameExtents& frame) {
    const int outer_width = content_width + frame.left + frame.right;
    const int outer_height = content_height + frame.top + frame.bottom;
    // An outer width of 1200 on an area of 1000 gives -100, which becomes 0.
    const int outer_x = area.x + std::max(0, (area.width - outer_width) / 2);
    const int outer_y = area.y + std::max(0, (area.height - outer_height) / 2);
    return {outer_x + frame.left, outer_y + frame.top};
}

}  // namespace kavrel::shell
