#pragma once
// The seam to the back end beside Vulkan (Direct3D 12 on Windows).
//
// The public handles keep their detail::XState (vulkan/state.hpp). A state made by the other
// back end carries only the neutral fields its readers need (descriptor, size, usage, label,
// adapter info and limits, layout entries) and its object in `other`; every public method that
// reaches a driver forwards to `other` when it is set. The objects below are what such a back end
// implements; passive ones (samplers, layouts, bind groups, modules, pipelines, command buffers,
// views) are plain Objects that only their own back end looks into. The host build has no such
// back end: platform_backends_posix.cpp makes none, platform_backends_win32.cpp makes the
// Direct3D 12 one.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gpu/gpu.hpp"

namespace kavrel::gpu::detail {
struct AdapterState;
struct InstanceState;
}  // namespace kavrel::gpu::detail

namespace kavrel::gpu::backend {

// Anything the other back end keeps behind a handle.
class Object {
  public:
    virtual ~Object() = default;
};

class Surface : public Object {
  public:
    virtual SurfaceCapabilities capabilities(const gpu::Adapter& adapter) = 0;
    virtual Result<SurfaceConfiguration> configure(const gpu::Device& device,
                                                   const SurfaceConfiguration& configuration) = 0;
    virtual SurfaceTexture acquire(std::chrono::nanoseconds timeout) = 0;
};

class SurfaceFrame {
  public:
    virtual ~SurfaceFrame() = default;
    virtual gpu::Texture texture() const = 0;
    virtual Status present() = 0;
};

class Instance : public Object {
  public:
    // Its adapters; their states name `owner` as their instance.
    virtual std::vector<gpu::Adapter> enumerate_adapters(
        const std::shared_ptr<detail::InstanceState>& owner) = 0;
    virtual Result<std::shared_ptr<Surface>> create_surface(GLFWwindow* window) = 0;
};

class Adapter : public Object {
  public:
    virtual bool is_surface_supported(const gpu::Surface& surface) = 0;
    virtual Result<DeviceAndQueue> request_device(const gpu::Adapter& self,
                                                  const DeviceDescriptor& descriptor) = 0;
};

class StagedWrite {
  public:
    virtual ~StagedWrite() = default;
    virtual std::span<std::byte> data() = 0;
    virtual void finish() = 0;
};

// A device and its queue.
class Device : public Object {
  public:
    virtual const Limits& limits() const = 0;
    virtual Features features() const = 0;
    virtual AdapterInfo adapter_info() const = 0;

    virtual Result<gpu::Buffer> create_buffer(const BufferDescriptor& descriptor) = 0;
    virtual Result<gpu::Texture> create_texture(const TextureDescriptor& descriptor) = 0;
    virtual Result<gpu::Sampler> create_sampler(const SamplerDescriptor& descriptor) = 0;
    virtual Result<gpu::BindGroupLayout> create_bind_group_layout(
        const BindGroupLayoutDescriptor& descriptor) = 0;
    virtual Result<gpu::BindGroup> create_bind_group(const BindGroupDescriptor& descriptor) = 0;
    virtual Result<gpu::PipelineLayout> create_pipeline_layout(
        const PipelineLayoutDescriptor& descriptor) = 0;
    virtual Result<gpu::ShaderModule> create_shader_module(
        const ShaderModuleDescriptor& descriptor) = 0;
    virtual Result<gpu::RenderPipeline> create_render_pipeline(
        const RenderPipelineDescriptor& descriptor) = 0;
    virtual Result<gpu::CommandEncoder> create_command_encoder(
        const CommandEncoderDescriptor& descriptor) = 0;

    virtual void set_device_lost_callback(DeviceLostCallback callback) = 0;
    virtual void destroy() = 0;
    virtual void wait_idle() = 0;
    virtual void lose_for_testing() = 0;
    // Tells whether the device is lost, without keeping the device itself.
    virtual std::function<bool()> loss_probe() const = 0;
    // The state of the adapter the device was made on.
    virtual const std::shared_ptr<detail::AdapterState>& adapter_state() const = 0;

    virtual void submit(std::span<gpu::CommandBuffer> buffers) = 0;
    virtual Status write_buffer(const gpu::Buffer& buffer, std::uint64_t offset,
                                std::span<const std::byte> data) = 0;
    virtual std::optional<gpu::StagedWrite> write_buffer_with(const gpu::Buffer& buffer,
                                                              std::uint64_t offset,
                                                              std::uint64_t size) = 0;
    virtual Status write_texture(const TexelCopyTextureInfo& destination,
                                 std::span<const std::byte> data,
                                 const TexelCopyBufferLayout& layout, const Extent3d& size) = 0;
};

class Buffer : public Object {
  public:
    virtual MapState map_state() = 0;
    virtual void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size,
                           MapCallback callback) = 0;
    virtual Result<std::span<std::byte>> mapped_range(std::uint64_t offset, std::uint64_t size) = 0;
    virtual void unmap() = 0;
    virtual void destroy() = 0;
};

class Texture : public Object {
  public:
    virtual Result<gpu::TextureView> create_view(const gpu::Texture& self,
                                                 const TextureViewDescriptor& descriptor) = 0;
    virtual void destroy() = 0;
};

class RenderPass {
  public:
    virtual ~RenderPass() = default;
    virtual void set_pipeline(const gpu::RenderPipeline& pipeline) = 0;
    virtual void set_bind_group(std::uint32_t index, const gpu::BindGroup& group,
                                std::span<const std::uint32_t> dynamic_offsets) = 0;
    virtual void set_vertex_buffer(std::uint32_t slot, const gpu::Buffer& buffer,
                                   std::uint64_t offset, std::uint64_t size) = 0;
    virtual void set_index_buffer(const gpu::Buffer& buffer, IndexFormat format,
                                  std::uint64_t offset, std::uint64_t size) = 0;
    virtual void set_viewport(float x, float y, float width, float height, float min_depth,
                              float max_depth) = 0;
    virtual void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                  std::uint32_t height) = 0;
    virtual void set_blend_constant(const Color& color) = 0;
    virtual void set_stencil_reference(std::uint32_t reference) = 0;
    virtual void draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                      std::uint32_t first_vertex, std::uint32_t first_instance) = 0;
    virtual void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                              std::uint32_t first_index, std::int32_t base_vertex,
                              std::uint32_t first_instance) = 0;
    virtual void end() = 0;
};

class CommandEncoder : public Object {
  public:
    virtual std::unique_ptr<RenderPass> begin_render_pass(
        const RenderPassDescriptor& descriptor) = 0;
    virtual void copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                        const TexelCopyBufferInfo& destination,
                                        const Extent3d& size) = 0;
    virtual Result<gpu::CommandBuffer> finish() = 0;
};

// The other back end's instance for a descriptor, or none (no such back end on this platform,
// or it cannot start here).
std::shared_ptr<Instance> create_platform_instance(const InstanceDescriptor& descriptor);

}  // namespace kavrel::gpu::backend
