#pragma once
// The default surface-status handler's decision, from the status alone.

#include "painter/configuration.hpp"

namespace kavrel::painter {

// The answer and log record of default_surface_status_handler for a status.
SurfaceStatusAction default_surface_status_action(gpu::SurfaceStatus status);

}  // namespace kavrel::painter
