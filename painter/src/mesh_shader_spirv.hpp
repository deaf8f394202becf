#pragma once
// The mesh shader's SPIR-V, compiled from painter/shaders at build time: one binary per entry
// point, each naming its entry point as below.

#include <span>

namespace kavrel::painter {

// Vertex stage, entry point "vs_main".
extern const std::span<const unsigned char> mesh_vs_main_spirv;
// Fragment stage for non-sRGB targets, entry point "fs_main_gamma_framebuffer".
extern const std::span<const unsigned char> mesh_fs_main_gamma_framebuffer_spirv;
// Fragment stage for sRGB targets, entry point "fs_main_linear_framebuffer".
extern const std::span<const unsigned char> mesh_fs_main_linear_framebuffer_spirv;

}  // namespace kavrel::painter
