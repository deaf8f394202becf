#pragma once
// The Direct3D 12 back end's instance: a DXGI factory and its adapters.

#include <memory>

#include "backend/backend.hpp"

namespace kavrel::gpu::d3d12 {

// The instance, or none when d3d12.dll or dxgi.dll cannot be had.
std::shared_ptr<backend::Instance> create_instance(const InstanceDescriptor& descriptor);

}  // namespace kavrel::gpu::d3d12
