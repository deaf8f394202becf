// The back ends beside Vulkan on Windows: Direct3D 12.

#include "backend/backend.hpp"
#include "d3d12/instance.hpp"

namespace kavrel::gpu::backend {

std::shared_ptr<Instance> create_platform_instance(const InstanceDescriptor& descriptor) {
    if (!any(descriptor.backends & Backends::dx12)) return nullptr;
    return d3d12::create_instance(descriptor);
}

}  // namespace kavrel::gpu::backend
