#pragma once
// HLSL to shader model 5 bytecode through vkd3d-shader, in a container laid out as Microsoft's
// compiler writes it (see dxbc_container.hpp).

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kavrel::hlsl {

// The container, or why there is none (then `error` is not empty). Warnings count as errors.
struct CompiledShader {
    std::vector<std::byte> container;
    std::string error;
};

// Compiles the entry point of the source for a profile such as "vs_5_0" or "ps_5_0";
// `source_name` is what messages call the source.
CompiledShader compile_hlsl(std::string_view source, const std::string& source_name,
                            const std::string& entry_point, const std::string& profile);

}  // namespace kavrel::hlsl
