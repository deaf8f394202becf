#pragma once
// The fixed parts of the mesh pipeline's description, shared by the renderer and the tools that
// rebuild its pipeline with one part changed.

#include <cstdint>

#include "gpu/gpu.hpp"

namespace kavrel::painter {

// A 16-byte uniform buffer at the binding, seen by the stages.
gpu::BindGroupLayoutEntry uniform_entry(std::uint32_t binding, gpu::ShaderStages visibility);
// One mesh vertex: position, texture coordinate, colour word (locations 0 to 2).
gpu::VertexBufferLayout mesh_vertex_layout();
// Triangle lists, no culling.
gpu::PrimitiveState mesh_primitive_state();
gpu::MultisampleState multisample_state(std::uint32_t msaa_samples);
// Premultiplied colour over the target; alpha accumulates towards opaque.
gpu::BlendState premultiplied_blend();

}  // namespace kavrel::painter
