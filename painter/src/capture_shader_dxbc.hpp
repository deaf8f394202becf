#pragma once
// The capture copy shader's Direct3D 12 bytecode, compiled from painter/shaders/texture_copy.hlsl
// at build time; empty in builds without Direct3D 12.

#include <span>

namespace kavrel::painter {

// Vertex stage, entry point "vs_main".
extern const std::span<const unsigned char> texture_copy_vs_main_dxbc;
// Fragment stage, entry point "fs_main".
extern const std::span<const unsigned char> texture_copy_fs_main_dxbc;

}  // namespace kavrel::painter
