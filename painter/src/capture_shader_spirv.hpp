#pragma once
// The capture copy shader's SPIR-V, compiled from painter/shaders at build time.

#include <span>

namespace kavrel::painter {

// Vertex stage, entry point "vs_main".
extern const std::span<const unsigned char> texture_copy_vs_main_spirv;
// Fragment stage, entry point "fs_main".
extern const std::span<const unsigned char> texture_copy_fs_main_spirv;

}  // namespace kavrel::painter
