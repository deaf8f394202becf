#pragma once
// The Direct3D 12 back end's objects. Nothing outside gpu/src/d3d12 sees these types; the public
// handles reach them through the `other` member of their states (backend/backend.hpp).

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.hpp"
#include "d3d12/api.hpp"
#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu::d3d12 {

// Logs invalid use under the layer's target and returns it as an error.
using detail::invalid;
// An error for a failed call (removal is reported separately).
Error call_error(std::string_view what, HRESULT result);

// ---- Instance and adapters ----

struct InstanceImpl : backend::Instance, std::enable_shared_from_this<InstanceImpl> {
    InstanceDescriptor descriptor;
    std::shared_ptr<Library> library;
    Com<IDXGIFactory4> factory;
    bool tearing = false;  // the factory allows tearing presentation

    std::vector<gpu::Adapter> enumerate_adapters(
        const std::shared_ptr<detail::InstanceState>& owner) override;
    Result<std::shared_ptr<backend::Surface>> create_surface(GLFWwindow* window) override;
};

struct AdapterImpl : backend::Adapter {
    std::shared_ptr<InstanceImpl> instance;
    Com<IDXGIAdapter1> adapter;

    bool is_surface_supported(const gpu::Surface& surface) override;
    Result<DeviceAndQueue> request_device(const gpu::Adapter& self,
                                          const DeviceDescriptor& descriptor) override;
};

// The adapter's information as adapter_summary prints it, from DXGI's description.
struct AdapterFacts {
    DXGI_ADAPTER_DESC1 description{};
    bool uma = false;
    std::optional<LARGE_INTEGER> driver_version;
};
AdapterInfo adapter_info_of(const AdapterFacts& facts);

// ---- Device ----

// A range of descriptors in one of the device's shader-visible heaps.
struct HeapRange {
    std::uint32_t offset = 0;
    std::uint32_t count = 0;
};

class DescriptorHeap {
  public:
    Status create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type, std::uint32_t size);
    std::optional<HeapRange> allocate(std::uint32_t count);
    void release(HeapRange range);
    D3D12_CPU_DESCRIPTOR_HANDLE cpu(std::uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE gpu(std::uint32_t index) const;
    ID3D12DescriptorHeap* get() const { return heap_.get(); }

  private:
    Com<ID3D12DescriptorHeap> heap_;
    UINT increment_ = 0;
    D3D12_CPU_DESCRIPTOR_HANDLE cpu_{};
    D3D12_GPU_DESCRIPTOR_HANDLE gpu_{};
    std::mutex mutex_;
    std::vector<HeapRange> free_;
};

// Upload memory the queue copies from; recycled once the GPU is done with it.
struct Staging {
    Com<ID3D12Resource> resource;
    std::byte* data = nullptr;
    std::uint64_t size = 0;
};

struct BufferImpl;

struct Submission {
    std::uint64_t serial = 0;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<Staging> staging;
    std::vector<Com<ID3D12CommandAllocator>> allocators;
};

struct PendingMap {
    std::shared_ptr<BufferImpl> buffer;
    std::uint64_t after_serial = 0;
};

// What every object of a device shares; objects hold it, so it goes after the last of them.
struct Core {
    std::shared_ptr<Library> library;
    std::shared_ptr<detail::AdapterState> adapter;
    Com<ID3D12Device> device;
    Com<ID3D12CommandQueue> queue;
    Com<ID3D12Fence> fence;
    Event fence_event;
    Limits limits;
    Features features = Features::none;
    DescriptorHeap views;     // shader-visible CBV, SRV and UAV descriptors of bind groups
    DescriptorHeap samplers;  // shader-visible samplers of bind groups

    std::mutex mutex;  // everything below
    std::condition_variable changed;
    Com<ID3D12CommandAllocator> upload_allocator;
    Com<ID3D12GraphicsCommandList> uploads;  // recorded writes for the next submission
    bool uploads_open = false;
    std::vector<std::shared_ptr<void>> upload_keep;
    std::vector<Staging> upload_staging;
    std::vector<Staging> free_staging;
    std::vector<Com<ID3D12CommandAllocator>> free_allocators;
    std::deque<Submission> in_flight;
    std::vector<PendingMap> pending_maps;
    std::uint64_t submitted_serial = 0;
    std::uint64_t completed_serial = 0;
    bool stopping = false;
    bool destroyed = false;
    bool delivering = false;

    std::mutex lost_mutex;  // the device-lost state
    DeviceLostCallback lost_callback;
    bool lost = false;
    DeviceLostReason lost_reason = DeviceLostReason::unknown;
    std::string lost_message;

    ~Core();
    // Reports the loss once: the callback runs now, on this thread, if one is registered.
    void report_lost(DeviceLostReason reason, std::string message);
    // Reports a removal that a result shows, and returns the result.
    HRESULT check(HRESULT result);
    // Asks the device whether it was removed (calls keep succeeding after a removal under some
    // drivers); reports it and returns true when it was.
    bool poll_removal();
    bool is_lost();
    bool is_destroyed();

    // Caller holds `mutex`.
    Result<Staging> take_staging(std::uint64_t size);
    Result<ID3D12GraphicsCommandList*> upload_list();
    Result<Com<ID3D12CommandAllocator>> take_allocator();
    // Submits recorded uploads, then `lists`; what they use stays alive until they finish.
    Status submit_locked(std::vector<ID3D12CommandList*> lists,
                         std::vector<std::shared_ptr<void>> keep,
                         std::vector<Com<ID3D12CommandAllocator>> allocators);
    void retire(Submission& submission);
};

struct DeviceImpl : backend::Device {
    std::shared_ptr<Core> core;
    std::thread completion;

    explicit DeviceImpl(std::shared_ptr<Core> core);
    ~DeviceImpl() override;
    void run_completion();

    const Limits& limits() const override { return core->limits; }
    Features features() const override { return core->features; }
    AdapterInfo adapter_info() const override { return core->adapter->info; }
    Result<gpu::Buffer> create_buffer(const BufferDescriptor& descriptor) override;
    Result<gpu::Texture> create_texture(const TextureDescriptor& descriptor) override;
    Result<gpu::Sampler> create_sampler(const SamplerDescriptor& descriptor) override;
    Result<gpu::BindGroupLayout> create_bind_group_layout(
        const BindGroupLayoutDescriptor& descriptor) override;
    Result<gpu::BindGroup> create_bind_group(const BindGroupDescriptor& descriptor) override;
    Result<gpu::PipelineLayout> create_pipeline_layout(
        const PipelineLayoutDescriptor& descriptor) override;
    Result<gpu::ShaderModule> create_shader_module(
        const ShaderModuleDescriptor& descriptor) override;
    Result<gpu::RenderPipeline> create_render_pipeline(
        const RenderPipelineDescriptor& descriptor) override;
    Result<gpu::CommandEncoder> create_command_encoder(
        const CommandEncoderDescriptor& descriptor) override;
    void set_device_lost_callback(DeviceLostCallback callback) override;
    void destroy() override;
    void wait_idle() override;
    void lose_for_testing() override;
    std::function<bool()> loss_probe() const override;
    const std::shared_ptr<detail::AdapterState>& adapter_state() const override {
        return core->adapter;
    }
    void submit(std::span<gpu::CommandBuffer> buffers) override;
    Status write_buffer(const gpu::Buffer& buffer, std::uint64_t offset,
                        std::span<const std::byte> data) override;
    std::optional<gpu::StagedWrite> write_buffer_with(const gpu::Buffer& buffer,
                                                      std::uint64_t offset,
                                                      std::uint64_t size) override;
    Status write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                         const TexelCopyBufferLayout& layout, const Extent3d& size) override;
};

// Removes a device for real, as a faulty driver would: executes a command list that was never
// closed. For tests.
void remove_device_for_testing(const gpu::Device& device);

// The core of a device of this back end, or null for a device of another.
std::shared_ptr<Core> core_of(const gpu::Device& device);

// ---- Resources ----

struct BufferImpl : backend::Buffer, std::enable_shared_from_this<BufferImpl> {
    std::shared_ptr<Core> core;
    Com<ID3D12Resource> resource;
    D3D12_HEAP_TYPE heap = D3D12_HEAP_TYPE_DEFAULT;
    std::byte* host = nullptr;  // persistently mapped memory of mappable buffers
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::none;
    std::string label;

    std::mutex mutex;  // the mapping
    MapState state = MapState::unmapped;
    std::uint64_t map_offset = 0;
    std::uint64_t map_size = 0;
    MapCallback callback;
    std::vector<std::byte> creation_shadow;  // mapped at creation without host memory
    bool destroyed = false;

    MapState map_state() override;
    void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size,
                   MapCallback callback) override;
    Result<std::span<std::byte>> mapped_range(std::uint64_t offset, std::uint64_t size) override;
    void unmap() override;
    void destroy() override;
};

// Queues a copy of `data` into the buffer ahead of the next submission (range checked by caller).
Status stage_buffer_write(const std::shared_ptr<BufferImpl>& buffer,
                          const std::shared_ptr<void>& keep, std::uint64_t offset,
                          std::span<const std::byte> data);

struct TextureImpl : backend::Texture {
    std::shared_ptr<Core> core;
    Com<ID3D12Resource> resource;
    TextureDescriptor descriptor;
    DXGI_FORMAT resource_format = DXGI_FORMAT_UNKNOWN;
    DXGI_FORMAT view_format = DXGI_FORMAT_UNKNOWN;  // of views (sRGB on a UNORM swapchain buffer)
    D3D12_RESOURCE_STATES rest = D3D12_RESOURCE_STATE_COMMON;  // its state between commands
    bool destroyed = false;

    Result<gpu::TextureView> create_view(const gpu::Texture& self,
                                         const TextureViewDescriptor& descriptor) override;
    void destroy() override { destroyed = true; }
};

struct TextureViewImpl : backend::Object {
    std::shared_ptr<TextureImpl> texture;
    TextureFormat format = TextureFormat::undefined;
    std::uint32_t base_mip = 0, base_layer = 0, layer_count = 1;
    std::uint32_t width = 0, height = 0;
    Com<ID3D12DescriptorHeap> attachment;  // the view's RTV or DSV
    D3D12_SHADER_RESOURCE_VIEW_DESC srv{};
    bool has_srv = false;
    D3D12_CPU_DESCRIPTOR_HANDLE attachment_handle() const;
};

struct SamplerImpl : backend::Object {
    std::shared_ptr<Core> core;
    D3D12_SAMPLER_DESC desc{};
    bool comparison = false;
    bool filtering = false;
};

// Where an entry of a bind group layout lies in the group's descriptors.
struct SlotOf {
    D3D12_DESCRIPTOR_RANGE_TYPE type = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    std::uint32_t slot = 0;  // in the group's view or sampler descriptors
};

struct BindGroupLayoutImpl : backend::Object {
    std::shared_ptr<Core> core;
    std::vector<BindGroupLayoutEntry> entries;  // sorted by binding
    std::vector<SlotOf> slots;                  // one per entry
    std::uint32_t view_count = 0, sampler_count = 0;
};

struct BindGroupImpl : backend::Object {
    std::shared_ptr<Core> core;
    std::shared_ptr<BindGroupLayoutImpl> layout;
    HeapRange views, samplers;
    std::vector<std::shared_ptr<void>> resources;
    ~BindGroupImpl() override;
};

struct PipelineLayoutImpl : backend::Object {
    std::shared_ptr<Core> core;
    std::vector<std::shared_ptr<BindGroupLayoutImpl>> groups;
    std::vector<int> view_parameter, sampler_parameter;  // root parameter per group, or -1
    Com<ID3D12RootSignature> root_signature;
};

struct ShaderModuleImpl : backend::Object {
    std::shared_ptr<Core> core;
    struct Entry {
        ShaderStages stage = ShaderStages::none;
        std::string name;
        std::vector<std::byte> bytecode;
    };
    std::vector<Entry> entries;
};

struct RenderPipelineImpl : backend::Object {
    std::shared_ptr<Core> core;
    Com<ID3D12PipelineState> pipeline;
    std::shared_ptr<PipelineLayoutImpl> layout;
    D3D_PRIMITIVE_TOPOLOGY topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
    std::vector<TextureFormat> color_formats;
    TextureFormat depth_format = TextureFormat::undefined;
    std::uint32_t samples = 1;
    std::vector<VertexBufferLayout> vertex_buffers;
};

// ---- Commands ----

struct CommandBufferImpl : backend::Object {
    std::shared_ptr<Core> core;
    Com<ID3D12CommandAllocator> allocator;
    Com<ID3D12GraphicsCommandList> list;
    std::vector<std::shared_ptr<void>> keep;
    bool submitted = false;
};

struct CommandEncoderImpl : backend::CommandEncoder,
                            std::enable_shared_from_this<CommandEncoderImpl> {
    std::shared_ptr<Core> core;
    std::shared_ptr<CommandBufferImpl> commands;
    std::string label;
    bool pass_open = false;
    bool failed = false;
    bool finished = false;

    void fail(std::string message);
    // Moves a texture between its resting state and another around a command.
    void transition(TextureImpl& texture, D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to);

    std::unique_ptr<backend::RenderPass> begin_render_pass(
        const RenderPassDescriptor& descriptor) override;
    void copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                const TexelCopyBufferInfo& destination,
                                const Extent3d& size) override;
    Result<gpu::CommandBuffer> finish() override;
};

// Records the transition of a whole resource.
void record_transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource,
                       D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to);

// ---- Formats ----

DXGI_FORMAT to_dxgi(TextureFormat format);
// The format of a resource that views of `format` read and draw, for depth formats a typeless one
// when shaders sample it.
DXGI_FORMAT resource_format_of(TextureFormat format, bool sampled);
// The format shaders read a depth or stencil texture with.
DXGI_FORMAT sampled_format_of(TextureFormat format);
DXGI_FORMAT vertex_format_of(VertexFormat format, std::uint32_t& size);
D3D12_COMPARISON_FUNC to_d3d12(CompareFunction function);

}  // namespace kavrel::gpu::d3d12
