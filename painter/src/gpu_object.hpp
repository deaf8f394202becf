#pragma once
// Taking GPU objects out of the layer's results inside the painter.

#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gpu/gpu.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"

namespace kavrel::painter {

// The object, or an empty handle after logging the layer's error under `target` (the layer
// refuses later use of an empty handle).
template <typename T>
T object_or_empty(gpu::Result<T> result, std::string_view what,
                  std::string_view target = log_target::renderer) {
    if (result.ok()) return std::move(result).value();
    log::error(target, "Failed to create {}: {}", what, gpu::to_string(result.error()));
    return T{};
}

// A shader module from embedded SPIR-V bytes (copied into words: the bytes need not be aligned).
inline gpu::ShaderModule create_shader(const gpu::Device& device,
                                       std::span<const unsigned char> bytes, std::string label,
                                       std::string_view target = log_target::renderer) {
    std::vector<std::uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    gpu::ShaderModuleDescriptor descriptor;
    descriptor.label = std::move(label);
    descriptor.spirv = words;
    return object_or_empty(device.create_shader_module(descriptor), "shader module", target);
}

}  // namespace kavrel::painter
