#pragma once
// Taking GPU objects out of the layer's results inside the renderer.

#include <string_view>
#include <utility>

#include "gpu/gpu.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"

namespace kavrel::painter {

// The object, or an empty handle after logging the layer's error (the layer refuses later use
// of an empty handle).
template <typename T>
T object_or_empty(gpu::Result<T> result, std::string_view what) {
    if (result.ok()) return std::move(result).value();
    log::error(log_target::renderer, "Failed to create {}: {}", what,
               gpu::to_string(result.error()));
    return T{};
}

}  // namespace kavrel::painter
