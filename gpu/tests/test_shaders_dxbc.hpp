#pragma once
// The test shaders' Direct3D 12 bytecode, compiled from shaders/*.hlsl at build time (entry point
// "main" in each); empty in builds without Direct3D 12.

#include <span>

namespace kavrel::gpu::testing {

extern const std::span<const unsigned char> colored_vert_dxbc;
extern const std::span<const unsigned char> colored_frag_dxbc;
extern const std::span<const unsigned char> textured_vert_dxbc;
extern const std::span<const unsigned char> textured_frag_dxbc;

}  // namespace kavrel::gpu::testing
