#pragma once
// The sampler description the renderer uses for every texture: one mip level, no comparison,
// no anisotropy, W clamped to the edge.

#include <string>

#include "gpu/gpu.hpp"

namespace kavrel::painter {

inline gpu::SamplerDescriptor sampler_description(std::string label, gpu::FilterMode mag_filter,
                                                  gpu::FilterMode min_filter,
                                                  gpu::AddressMode address_mode) {
    gpu::SamplerDescriptor descriptor;
    descriptor.label = std::move(label);
    descriptor.address_mode_u = address_mode;
    descriptor.address_mode_v = address_mode;
    descriptor.address_mode_w = gpu::AddressMode::clamp_to_edge;
    descriptor.mag_filter = mag_filter;
    descriptor.min_filter = min_filter;
    // Textures have one mip level, so a mipmap mode could change nothing.
    descriptor.mipmap_filter = gpu::MipmapFilterMode::nearest;
    descriptor.lod_min_clamp = 0.0f;
    descriptor.lod_max_clamp = 32.0f;
    descriptor.compare = gpu::CompareFunction::undefined;
    descriptor.anisotropy_clamp = 1;
    descriptor.border_color = gpu::SamplerBorderColor::none;
    return descriptor;
}

}  // namespace kavrel::painter
