#pragma once
// Checks of the layer's use that do not depend on the back end. Each logs the fault under the
// layer's target and returns it.

#include <cstddef>
#include <optional>
#include <string>

#include "gpu/gpu.hpp"

namespace kavrel::gpu::detail {

// A write of `size` texels from `data_size` bytes laid out as `layout` into a texture.
Status check_texture_write(const TextureDescriptor& texture, bool destroyed,
                           const TexelCopyTextureInfo& destination, std::size_t data_size,
                           const TexelCopyBufferLayout& layout, const Extent3d& size);

// A texture description against the device's limits.
Status check_texture_descriptor(const TextureDescriptor& texture, const Limits& limits);

// What a view descriptor asks of a texture, with its defaults filled in.
struct ResolvedView {
    TextureFormat format = TextureFormat::undefined;
    TextureViewDimension dimension = TextureViewDimension::d2;
    std::uint32_t mip_level_count = 1;
    std::uint32_t array_layer_count = 1;
};
Result<ResolvedView> resolve_view(const TextureDescriptor& texture, bool destroyed,
                                  const TextureViewDescriptor& descriptor);

Status check_sampler_descriptor(const SamplerDescriptor& sampler);

// What is wrong with a copy from a texture into a buffer, or nothing.
std::optional<std::string> texture_to_buffer_copy_fault(
    const TextureDescriptor& texture, bool texture_destroyed, const TexelCopyTextureInfo& source,
    const std::string& buffer_label, std::uint64_t buffer_size, BufferUsage buffer_usage,
    bool buffer_destroyed, const TexelCopyBufferLayout& layout, const Extent3d& size);

Status check_buffer_descriptor(const BufferDescriptor& buffer, const Limits& limits);

// What is wrong with a queue's write of `size` bytes at `offset` into a buffer, or nothing.
std::optional<std::string> buffer_write_fault(BufferUsage usage, std::uint64_t buffer_size,
                                              bool destroyed, bool mapped, std::uint64_t offset,
                                              std::uint64_t size);

// What is wrong with a mapping request for a range of a buffer, or nothing.
std::optional<std::string> map_request_fault(BufferUsage usage, std::uint64_t buffer_size,
                                             MapMode mode, std::uint64_t offset,
                                             std::uint64_t size);

// What is wrong with a viewport or scissor rectangle for a pass's target, or nothing.
std::optional<std::string> viewport_fault(float x, float y, float width, float height,
                                          float min_depth, float max_depth,
                                          std::uint32_t target_width, std::uint32_t target_height);
std::optional<std::string> scissor_fault(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t target_width,
                                         std::uint32_t target_height);

}  // namespace kavrel::gpu::detail
