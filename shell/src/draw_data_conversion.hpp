#pragma once
// ImGui's draw lists as the painter's clipped primitives.

#include <vector>

#include <imgui.h>

#include "painter/toolkit_output.hpp"

namespace kavrel::shell {

// One mesh per draw command, holding only the vertices its indices reach, with indices counted
// from the mesh's first vertex; positions and clip rectangles relative to the display origin
// (points); vertex colours with alpha multiplied in. Commands that draw nothing (no elements,
// an empty clip rectangle, a callback) are left out.
std::vector<painter::ClippedPrimitive> to_clipped_primitives(const ImDrawData& draw_data);

}  // namespace kavrel::shell
