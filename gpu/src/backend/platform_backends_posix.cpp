// The back ends beside Vulkan on this platform: none.

#include "backend/backend.hpp"

namespace kavrel::gpu::backend {

std::shared_ptr<Instance> create_platform_instance(const InstanceDescriptor&) { return nullptr; }

}  // namespace kavrel::gpu::backend
