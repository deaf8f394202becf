#pragma once
// What the painter's own files share: the clock and abnormal stop of its services, and making
// a GPU instance for a set-up.

#include <string_view>

#include "painter/painter.hpp"

namespace kavrel::painter {

// A reading of the painter's monotonic clock.
MonotonicInstant now(const Painter& painter);

// Stops the process through the painter's stop handler; never returns.
[[noreturn]] void stop_painter(const Painter& painter, std::string_view message);

// The instance of a set-up: the existing one, or a new one from the descriptor with the set-up's
// display and without the browser back end (logged at debug level).
gpu::Result<gpu::Instance> instance_for_setup(const GpuSetup& setup);

// A surface for the window on the instance; an instance that could not be made gives none.
PainterResult<gpu::Surface> create_window_surface(const gpu::Instance& instance,
                                                  const Window& window);

// The toolkit's short text of a viewport id.
std::string viewport_text(ViewportId viewport);

}  // namespace kavrel::painter
