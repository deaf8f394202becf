#pragma once
// The painter's renderer options as the window options choose them.

#include "painter/renderer.hpp"
#include "shell/shell.hpp"

namespace kavrel::shell {

// The depth-stencil format for the buffers' bit counts (none for a pair without one), the
// multisampling count and dithering; texture filtering stays the sampler's.
painter::RendererOptions renderer_options_for(const WindowOptions& options);

}  // namespace kavrel::shell
