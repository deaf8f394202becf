#pragma once
// Where a window goes so that it sits in the middle of a monitor, frame included.

namespace kavrel::shell {

struct ScreenRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Widths of the window frame around the content area.
struct FrameExtents {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

struct ScreenPoint {
    int x = 0;
    int y = 0;
    friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The content area's top-left corner that centres the framed window on `area`. A window larger
// than the area keeps its frame's top-left corner inside it, so its title bar stays reachable.
ScreenPoint centred_content_position(const ScreenRect& area, int content_width, int content_height,
                                     const FrameExtents& frame);

}  // namespace kavrel::shell
