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

// One entry point's embedded code: SPIR-V and, where the build has it, Direct3D 12 bytecode.
struct EmbeddedShader {
    std::span<const unsigned char> spirv;
    std::span<const unsigned char> dxbc;  // empty: none in this build
    gpu::ShaderStages stage = gpu::ShaderStages::none;
    std::string entry_point;
};

// A shader module from embedded code (the SPIR-V is copied into words: the bytes need not be
// aligned).
inline gpu::ShaderModule create_shader(const gpu::Device& device, const EmbeddedShader& shader,
                                       std::string label,
                                       std::string_view target = log_target::renderer) {
    std::vector<std::uint32_t> words(shader.spirv.size() / 4);
    std::memcpy(words.data(), shader.spirv.data(), words.size() * 4);
    gpu::ShaderModuleDescriptor descriptor;
    descriptor.label = std::move(label);
    descriptor.spirv = words;
    if (!shader.dxbc.empty())
        descriptor.dxbc.push_back({shader.stage, shader.entry_point, std::as_bytes(shader.dxbc)});
    return object_or_empty(device.create_shader_module(descriptor), "shader module", target);
}

}  // namespace kavrel::painter
