#pragma once
// The mesh shader's Direct3D 12 bytecode, compiled from painter/shaders/mesh.hlsl at build time:
// one container per entry point, each named as below; empty in builds without Direct3D 12.

#include <span>

namespace kavrel::painter {

// Vertex stage, entry point "vs_main".
extern const std::span<const unsigned char> mesh_vs_main_dxbc;
// Fragment stage for non-sRGB targets, entry point "fs_main_gamma_framebuffer".
extern const std::span<const unsigned char> mesh_fs_main_gamma_framebuffer_dxbc;
// Fragment stage for sRGB targets, entry point "fs_main_linear_framebuffer".
extern const std::span<const unsigned char> mesh_fs_main_linear_framebuffer_dxbc;

}  // namespace kavrel::painter
