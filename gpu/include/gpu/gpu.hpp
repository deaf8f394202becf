#pragma once
// GPU layer: WebGPU's objects and names over Vulkan 1.1 and, on Windows, Direct3D 12.
//
// What it does: instances, adapters, devices with limits, buffers (with asynchronous mapping),
// textures, views, samplers, bind groups, SPIR-V shader modules, render pipelines, command
// encoders with render passes and texture-to-buffer copies, queues, window surfaces of GLFW
// windows (and scripted headless ones for tests), and device-loss notification. What it does not
// do: compute, queries, indirect draws, the Metal, browser and OpenGL back ends (their names exist;
// they yield no adapters). Clip space is WebGPU's (y up); textures rows run from the top.
//
// Lifecycle of a resource:
//   1. describe it in a descriptor (a zero field means the default written beside it);
//   2. create it from the device: the object, or an Error when the description is invalid;
//   3. use it in commands; the layer keeps it alive until the GPU has finished with it;
//   4. drop the last handle (or call destroy() to free it at once).
// Every object is a shared, reference-counted handle: copies share the object. Invalid use is
// logged under the target "gpu" of the logging facade and never reaches the driver; the driver's
// own messages (validation layer) go to the target "gpu.driver". Shaders bind textures and
// samplers separately (no combined image samplers), as WebGPU does.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gpu/limits.hpp"
#include "gpu/result.hpp"
#include "gpu/types.hpp"

struct GLFWwindow;

namespace kavrel::gpu {

class Adapter;
class BindGroup;
class BindGroupLayout;
class Buffer;
class CommandBuffer;
class CommandEncoder;
class Device;
class Instance;
class PipelineLayout;
class Queue;
class RenderPass;
class RenderPipeline;
class Sampler;
struct ScriptedSurface;
struct ScriptedSurfaceDescriptor;
class ShaderModule;
class Surface;
class SurfaceFrame;
class Texture;
class TextureView;

// The layer's log target.
inline constexpr std::string_view log_target = "gpu";

namespace detail {
struct AdapterState;
struct BindGroupState;
struct BindGroupLayoutState;
struct BufferState;
struct CommandBufferState;
struct CommandEncoderState;
struct DeviceState;
struct InstanceState;
struct PipelineLayoutState;
struct RenderPassState;
struct RenderPipelineState;
struct SamplerState;
struct ShaderModuleState;
struct StagedWriteState;
struct SurfaceState;
struct SurfaceFrameState;
struct TextureState;
struct TextureViewState;
}  // namespace detail

// ============================================================================================
// Instance
// ============================================================================================

// Options of the back ends that are not real here; carried so settings round-trip.
struct BackendOptions {
    struct Gl {
        std::optional<std::uint8_t> gles_minor_version;  // absent: automatic
        bool debug_functions = false;                    // the driver's debug functions
    } gl;
    struct Dx12 {
        std::string shader_compiler = "fxc";         // "fxc", "dxc" or "static-dxc"
        std::string presentation_system = "visual";  // "visual" or "hwnd"
        bool latency_waitable_object = true;         // use the frame-latency waitable object
        std::string agility_sdk_path;                // empty: none
        std::optional<std::uint32_t> agility_sdk_version;
        bool agility_sdk_required = false;
    } dx12;
    struct Noop {
        bool enable = false;  // enables the no-op back end (it lists no adapters here)
    } noop;
};

// Memory-budget thresholds in percent of the budget; absent: no threshold.
struct MemoryBudgetThresholds {
    std::optional<std::uint8_t> for_resource_creation;
    std::optional<std::uint8_t> for_device_loss;
};

// A native display the instance presents on; absent on Windows.
struct DisplayHandle {
    void* native = nullptr;
};

struct InstanceDescriptor {
    Backends backends = Backends::all;  // the back ends to enumerate
    InstanceFlags flags = InstanceFlags::release;
    MemoryBudgetThresholds memory_budget_thresholds;
    BackendOptions backend_options;
    std::optional<DisplayHandle> display;
};

struct RequestAdapterOptions {
    PowerPreference power_preference = PowerPreference::none;
    bool force_fallback_adapter = false;          // only CPU adapters
    const Surface* compatible_surface = nullptr;  // the adapter must present to it
};

// The driver-facing root object.
class Instance {
  public:
    Instance() = default;
    // Creates an instance. Back ends that cannot be had simply yield no adapters.
    static Result<Instance> create(const InstanceDescriptor& descriptor = {});

    explicit operator bool() const { return static_cast<bool>(state_); }
    // The descriptor the instance was made from.
    const InstanceDescriptor& descriptor() const;
    // The adapters of the given back ends: Vulkan's, then Direct3D 12's, each in the driver's
    // order.
    std::vector<Adapter> enumerate_adapters(Backends backends = Backends::all) const;
    // The best adapter for the options; not_found when none fits.
    Result<Adapter> request_adapter(const RequestAdapterOptions& options = {}) const;
    // A surface for a GLFW window made with GLFW_NO_API; the surface keeps no window handle
    // beyond the native one, so the window must outlive the surface.
    Result<Surface> create_surface(GLFWwindow* window) const;
    // A headless surface whose acquire results a test scripts (see gpu/testing.hpp).
    Result<ScriptedSurface> create_scripted_surface() const;
    Result<ScriptedSurface> create_scripted_surface(
        const ScriptedSurfaceDescriptor& descriptor) const;

    std::shared_ptr<detail::InstanceState> state_;
};

// ============================================================================================
// Adapter
// ============================================================================================

struct AdapterInfo {
    Backend backend = Backend::noop;
    DeviceType device_type = DeviceType::other;
    std::string name;
    std::string driver;
    std::string driver_info;
    std::uint32_t vendor = 0;
    std::uint32_t device = 0;
    std::string pci_bus_id;  // "domain:bus:device.function" when the driver tells, else empty
    std::uint32_t subgroup_min_size = 0;
    std::uint32_t subgroup_max_size = 0;
    std::optional<bool> transient_saves_memory;
    std::optional<LimitBucket> limit_bucket;
};

struct DeviceDescriptor {
    std::string label;
    Features required_features = Features::none;
    Limits required_limits = Limits::defaults();
    MemoryHints memory_hints = MemoryHints::performance;
};

// A device and its one queue, as a device request gives them.
struct DeviceAndQueue;

// One physical device of one back end.
class Adapter {
  public:
    Adapter() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    AdapterInfo info() const;
    Limits limits() const;
    Features features() const;
    // True when the adapter can present to the surface.
    bool is_surface_supported(const Surface& surface) const;
    // A device with the requested limits and features; unsupported when the adapter cannot
    // meet them (the message names the first limit at fault).
    Result<DeviceAndQueue> request_device(const DeviceDescriptor& descriptor = {}) const;

    friend bool operator==(const Adapter& a, const Adapter& b) { return a.state_ == b.state_; }
    std::shared_ptr<detail::AdapterState> state_;
};

// ============================================================================================
// Resources
// ============================================================================================

struct BufferDescriptor {
    std::string label;
    std::uint64_t size = 0;  // bytes; must be above 0
    BufferUsage usage = BufferUsage::none;
    bool mapped_at_creation = false;  // mapped for writing until unmap()
};

// A buffer made with its contents (size rounded up to a multiple of 4).
struct BufferInitDescriptor {
    std::string label;
    std::span<const std::byte> contents;
    BufferUsage usage = BufferUsage::none;
};

// Called once when a mapping request ends: ok, or the reason it failed. Runs on the layer's own
// completion thread, or at once on the caller's thread when the request is refused. It may map,
// read and unmap buffers, but must not wait on the device or drop the device's last handle.
using MapCallback = std::function<void(Status)>;

class Buffer {
  public:
    Buffer() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::uint64_t size() const;
    BufferUsage usage() const;
    MapState map_state() const;
    // Maps [offset, offset + size) once the GPU has finished all work submitted so far.
    // Offset a multiple of 8, size of 4; the buffer needs map_read or map_write.
    void map_async(MapMode mode, std::uint64_t offset, std::uint64_t size, MapCallback callback);
    // The mapped bytes of a range inside the mapping.
    Result<std::span<std::byte>> mapped_range(std::uint64_t offset = 0,
                                              std::uint64_t size = whole_size) const;
    // Ends the mapping (writes become visible to the GPU); a pending request fails (aborted).
    void unmap();
    // Frees the buffer's memory now; later use is invalid.
    void destroy();

    std::shared_ptr<detail::BufferState> state_;
};

struct TextureDescriptor {
    std::string label;
    Extent3d size;
    std::uint32_t mip_level_count = 1;
    std::uint32_t sample_count = 1;  // 1 or 4
    TextureDimension dimension = TextureDimension::d2;
    TextureFormat format = TextureFormat::undefined;
    TextureUsage usage = TextureUsage::none;
    std::vector<TextureFormat> view_formats;  // further formats views may take
};

struct TextureViewDescriptor {
    std::string label;
    TextureFormat format = TextureFormat::undefined;  // undefined: the texture's
    TextureViewDimension dimension =
        TextureViewDimension::undefined;  // undefined: from the texture
    TextureAspect aspect = TextureAspect::all;
    std::uint32_t base_mip_level = 0;
    std::uint32_t mip_level_count = 0;  // 0: the rest
    std::uint32_t base_array_layer = 0;
    std::uint32_t array_layer_count = 0;  // 0: the rest
};

class Texture {
  public:
    Texture() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    Extent3d size() const;
    std::uint32_t width() const;
    std::uint32_t height() const;
    std::uint32_t depth_or_array_layers() const;
    std::uint32_t mip_level_count() const;
    std::uint32_t sample_count() const;
    TextureDimension dimension() const;
    TextureFormat format() const;
    TextureUsage usage() const;
    // A view; the default descriptor views the whole texture.
    Result<TextureView> create_view(const TextureViewDescriptor& descriptor = {}) const;
    // Frees the texture's memory once the GPU is done with it; later use is invalid.
    void destroy();

    std::shared_ptr<detail::TextureState> state_;
};

// A view keeps its texture alive.
class TextureView {
  public:
    TextureView() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }
    Texture texture() const;

    std::shared_ptr<detail::TextureViewState> state_;
};

struct SamplerDescriptor {
    std::string label;
    AddressMode address_mode_u = AddressMode::clamp_to_edge;
    AddressMode address_mode_v = AddressMode::clamp_to_edge;
    AddressMode address_mode_w = AddressMode::clamp_to_edge;
    FilterMode mag_filter = FilterMode::nearest;
    FilterMode min_filter = FilterMode::nearest;
    MipmapFilterMode mipmap_filter = MipmapFilterMode::nearest;
    float lod_min_clamp = 0.0f;
    float lod_max_clamp = 32.0f;
    CompareFunction compare = CompareFunction::undefined;  // undefined: no comparison
    std::uint16_t anisotropy_clamp = 1;
    SamplerBorderColor border_color = SamplerBorderColor::none;
};

class Sampler {
  public:
    Sampler() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::SamplerState> state_;
};

// ============================================================================================
// Binding
// ============================================================================================

struct BufferBindingLayout {
    BufferBindingType type = BufferBindingType::undefined;  // undefined: not a buffer binding
    bool has_dynamic_offset = false;
    std::uint64_t min_binding_size = 0;  // 0: no minimum
};
struct SamplerBindingLayout {
    SamplerBindingType type = SamplerBindingType::undefined;  // undefined: not a sampler binding
};
struct TextureBindingLayout {
    TextureSampleType sample_type = TextureSampleType::undefined;  // undefined: not a texture
    TextureViewDimension view_dimension = TextureViewDimension::d2;
    bool multisampled = false;
};
struct StorageTextureBindingLayout {
    StorageTextureAccess access = StorageTextureAccess::undefined;  // undefined: not one
    TextureFormat format = TextureFormat::undefined;
    TextureViewDimension view_dimension = TextureViewDimension::d2;
};

// One binding of a layout: exactly one of the four kinds is set.
struct BindGroupLayoutEntry {
    std::uint32_t binding = 0;
    ShaderStages visibility = ShaderStages::none;
    BufferBindingLayout buffer;
    SamplerBindingLayout sampler;
    TextureBindingLayout texture;
    StorageTextureBindingLayout storage_texture;
};

struct BindGroupLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayoutEntry> entries;
};

class BindGroupLayout {
  public:
    BindGroupLayout() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::BindGroupLayoutState> state_;
};

// One resource of a bind group: a buffer range, a sampler or a texture view.
struct BindGroupEntry {
    std::uint32_t binding = 0;
    Buffer buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = whole_size;
    Sampler sampler;
    TextureView texture_view;
};

struct BindGroupDescriptor {
    std::string label;
    BindGroupLayout layout;
    std::vector<BindGroupEntry> entries;
};

// A bind group keeps its resources alive.
class BindGroup {
  public:
    BindGroup() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::BindGroupState> state_;
};

struct PipelineLayoutDescriptor {
    std::string label;
    std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
  public:
    PipelineLayout() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::PipelineLayoutState> state_;
};

// ============================================================================================
// Shaders and pipelines
// ============================================================================================

// Shader model 5.0 bytecode (a DXBC container) of one entry point, for the Direct3D 12 back end.
// Registers follow the pipeline layout: in order of (group, binding), the k-th uniform buffer is
// b<k>, the k-th sampled texture t<k>, the k-th sampler s<k>, the k-th storage buffer or texture
// u<k> (shader model 5.0 has no register spaces). Vertex attribute `shader_location` n has the
// semantic LOC<n>; colour target n is SV_Target<n>.
struct DxbcEntryPoint {
    ShaderStages stage = ShaderStages::none;
    std::string entry_point;
    std::span<const std::byte> bytecode;  // copied
};

// One module for every back end: SPIR-V for Vulkan and, where it is to run on Direct3D 12, the
// bytecode of each entry point.
struct ShaderModuleDescriptor {
    std::string label;
    std::span<const std::uint32_t> spirv;  // copied
    std::vector<DxbcEntryPoint> dxbc;      // empty: no Direct3D 12 code
};

class ShaderModule {
  public:
    ShaderModule() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::ShaderModuleState> state_;
};

struct VertexAttribute {
    VertexFormat format = VertexFormat::undefined;
    std::uint64_t offset = 0;
    std::uint32_t shader_location = 0;
};

struct VertexBufferLayout {
    std::uint64_t array_stride = 0;
    VertexStepMode step_mode = VertexStepMode::vertex;
    std::vector<VertexAttribute> attributes;
};

struct VertexState {
    ShaderModule module;
    std::string entry_point;
    std::vector<VertexBufferLayout> buffers;
};

struct PrimitiveState {
    PrimitiveTopology topology = PrimitiveTopology::triangle_list;
    IndexFormat strip_index_format = IndexFormat::undefined;
    FrontFace front_face = FrontFace::ccw;
    CullMode cull_mode = CullMode::none;
    bool unclipped_depth = false;
    PolygonMode polygon_mode = PolygonMode::fill;
    bool conservative = false;
};

struct StencilFaceState {
    CompareFunction compare = CompareFunction::always;
    StencilOperation fail_op = StencilOperation::keep;
    StencilOperation depth_fail_op = StencilOperation::keep;
    StencilOperation pass_op = StencilOperation::keep;
};

struct DepthBiasState {
    std::int32_t constant = 0;
    float slope_scale = 0.0f;
    float clamp = 0.0f;
};

struct DepthStencilState {
    TextureFormat format = TextureFormat::undefined;
    bool depth_write_enabled = false;
    CompareFunction depth_compare = CompareFunction::always;
    StencilFaceState stencil_front;
    StencilFaceState stencil_back;
    std::uint32_t stencil_read_mask = 0xFFFFFFFF;
    std::uint32_t stencil_write_mask = 0xFFFFFFFF;
    DepthBiasState bias;
};

struct MultisampleState {
    std::uint32_t count = 1;
    std::uint32_t mask = 0xFFFFFFFF;
    bool alpha_to_coverage_enabled = false;
};

struct BlendComponent {
    BlendFactor src_factor = BlendFactor::one;
    BlendFactor dst_factor = BlendFactor::zero;
    BlendOperation operation = BlendOperation::add;
};

struct BlendState {
    BlendComponent color;
    BlendComponent alpha;
};

struct ColorTargetState {
    TextureFormat format = TextureFormat::undefined;
    std::optional<BlendState> blend;  // absent: no blending
    ColorWrites write_mask = ColorWrites::all;
};

struct FragmentState {
    ShaderModule module;
    std::string entry_point;
    std::vector<ColorTargetState> targets;
};

struct RenderPipelineDescriptor {
    std::string label;
    std::optional<PipelineLayout> layout;  // absent: derived from the shaders
    VertexState vertex;
    PrimitiveState primitive;
    std::optional<DepthStencilState> depth_stencil;
    MultisampleState multisample;
    std::optional<FragmentState> fragment;
};

class RenderPipeline {
  public:
    RenderPipeline() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }
    // The layout of bind group `index` (for pipelines with a derived layout, also for others).
    Result<BindGroupLayout> get_bind_group_layout(std::uint32_t index) const;

    std::shared_ptr<detail::RenderPipelineState> state_;
};

// ============================================================================================
// Commands
// ============================================================================================

struct RenderPassColorAttachment {
    TextureView view;
    std::optional<TextureView> resolve_target;
    std::optional<std::uint32_t> depth_slice;  // only for 3-D views
    LoadOp load_op = LoadOp::clear;
    StoreOp store_op = StoreOp::store;
    Color clear_value;
};

struct RenderPassDepthStencilAttachment {
    TextureView view;
    LoadOp depth_load_op = LoadOp::undefined;  // undefined: no depth operations
    StoreOp depth_store_op = StoreOp::undefined;
    float depth_clear_value = 1.0f;
    bool depth_read_only = false;
    LoadOp stencil_load_op = LoadOp::undefined;  // undefined: no stencil operations
    StoreOp stencil_store_op = StoreOp::undefined;
    std::uint32_t stencil_clear_value = 0;
    bool stencil_read_only = false;
};

struct RenderPassDescriptor {
    std::string label;
    std::vector<std::optional<RenderPassColorAttachment>> color_attachments;
    std::optional<RenderPassDepthStencilAttachment> depth_stencil_attachment;
};

// A texture and where in it a copy starts.
struct TexelCopyTextureInfo {
    Texture texture;
    std::uint32_t mip_level = 0;
    Origin3d origin;
    TextureAspect aspect = TextureAspect::all;
};

// How texel rows lie in a buffer or in memory.
struct TexelCopyBufferLayout {
    std::uint64_t offset = 0;
    std::optional<std::uint32_t> bytes_per_row;   // a multiple of 256 in buffers
    std::optional<std::uint32_t> rows_per_image;  // absent: the copy's height
};

struct TexelCopyBufferInfo {
    Buffer buffer;
    TexelCopyBufferLayout layout;
};

struct CommandEncoderDescriptor {
    std::string label;
};

// A recorded pass. Commands are validated one by one; an invalid one is logged, not recorded,
// and makes the encoder's finish() fail. end() (or the destructor) closes the pass.
class RenderPass {
  public:
    RenderPass();
    RenderPass(RenderPass&&) noexcept;
    RenderPass& operator=(RenderPass&&) noexcept;
    ~RenderPass();

    void set_pipeline(const RenderPipeline& pipeline);
    void set_bind_group(std::uint32_t index, const BindGroup& group,
                        std::span<const std::uint32_t> dynamic_offsets = {});
    void set_vertex_buffer(std::uint32_t slot, const Buffer& buffer, std::uint64_t offset = 0,
                           std::uint64_t size = whole_size);
    void set_index_buffer(const Buffer& buffer, IndexFormat format, std::uint64_t offset = 0,
                          std::uint64_t size = whole_size);
    // The viewport in framebuffer pixels, y down from the top (WebGPU's convention).
    void set_viewport(float x, float y, float width, float height, float min_depth,
                      float max_depth);
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height);
    void set_blend_constant(const Color& color);
    void set_stencil_reference(std::uint32_t reference);
    void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1,
              std::uint32_t first_vertex = 0, std::uint32_t first_instance = 0);
    void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1,
                      std::uint32_t first_index = 0, std::int32_t base_vertex = 0,
                      std::uint32_t first_instance = 0);
    void end();

    std::unique_ptr<detail::RenderPassState> state_;
};

// Finished commands, ready for one submission.
class CommandBuffer {
  public:
    CommandBuffer() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    std::shared_ptr<detail::CommandBufferState> state_;
};

class CommandEncoder {
  public:
    CommandEncoder() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    // Begins a pass; the encoder records nothing else until the pass ends.
    RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
    // Copies a region of a texture into a buffer (bytes_per_row a multiple of 256).
    void copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                const TexelCopyBufferInfo& destination, const Extent3d& size);
    // The recorded commands; fails when any command was invalid or a pass is still open.
    Result<CommandBuffer> finish();

    std::shared_ptr<detail::CommandEncoderState> state_;
};

// ============================================================================================
// Queue
// ============================================================================================

// Room in the queue's staging memory for one buffer write; its bytes are copied into the buffer
// ahead of the next submitted work once the staged write is finished or dropped.
class StagedWrite {
  public:
    StagedWrite(StagedWrite&&) noexcept;
    StagedWrite& operator=(StagedWrite&&) noexcept;
    ~StagedWrite();

    std::span<std::byte> data();
    // Queues the copy now (the destructor does it otherwise).
    void finish();

    explicit StagedWrite(std::unique_ptr<detail::StagedWriteState> state);
    std::unique_ptr<detail::StagedWriteState> state_;
};

class Queue {
  public:
    Queue() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    // Submits command buffers in order (an empty list is valid); each may be submitted once.
    void submit(std::span<CommandBuffer> buffers);
    void submit(std::vector<CommandBuffer> buffers);
    void submit(std::initializer_list<CommandBuffer> buffers);
    // Writes bytes into a buffer ahead of the next submitted work (offset and size multiples of
    // 4). Invalid writes are logged and dropped.
    Status write_buffer(const Buffer& buffer, std::uint64_t offset,
                        std::span<const std::byte> data);
    // A staged write of `size` bytes at `offset`; nothing when the range is invalid or staging
    // memory cannot be had.
    std::optional<StagedWrite> write_buffer_with(const Buffer& buffer, std::uint64_t offset,
                                                 std::uint64_t size);
    // Writes texels into a texture region ahead of the next submitted work.
    Status write_texture(const TexelCopyTextureInfo& destination, std::span<const std::byte> data,
                         const TexelCopyBufferLayout& layout, const Extent3d& size);

    std::shared_ptr<detail::DeviceState> state_;
};

// ============================================================================================
// Device
// ============================================================================================

// Called at most once per device, on any thread: with unknown when the driver reports the device
// lost, with destroyed after destroy(). Registered after the loss, it is called at once.
using DeviceLostCallback = std::function<void(DeviceLostReason reason, std::string message)>;

class Device {
  public:
    Device() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    Queue queue() const;
    const Limits& limits() const;
    Features features() const;
    AdapterInfo adapter_info() const;

    Result<Buffer> create_buffer(const BufferDescriptor& descriptor) const;
    Result<Buffer> create_buffer_init(const BufferInitDescriptor& descriptor) const;
    Result<Texture> create_texture(const TextureDescriptor& descriptor) const;
    Result<Sampler> create_sampler(const SamplerDescriptor& descriptor = {}) const;
    Result<BindGroupLayout> create_bind_group_layout(
        const BindGroupLayoutDescriptor& descriptor) const;
    Result<BindGroup> create_bind_group(const BindGroupDescriptor& descriptor) const;
    Result<PipelineLayout> create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
    Result<ShaderModule> create_shader_module(const ShaderModuleDescriptor& descriptor) const;
    Result<RenderPipeline> create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
    Result<CommandEncoder> create_command_encoder(
        const CommandEncoderDescriptor& descriptor = {}) const;

    // Replaces the device-lost callback (the previous one is released uncalled).
    void set_device_lost_callback(DeviceLostCallback callback) const;
    // Ends the device: the callback runs with destroyed; later use is invalid.
    void destroy() const;
    // Waits until all submitted work has finished and its callbacks have run (for tests and
    // tools; the painter never waits).
    void wait_idle() const;

    std::shared_ptr<detail::DeviceState> state_;
};

struct DeviceAndQueue {
    Device device;
    Queue queue;
};

// ============================================================================================
// Surfaces
// ============================================================================================

struct SurfaceCapabilities {
    std::vector<TextureFormat> formats;  // in the driver's order
    std::vector<PresentMode> present_modes;
    std::vector<CompositeAlphaMode> alpha_modes;
    TextureUsage usages = TextureUsage::none;
};

struct SurfaceConfiguration {
    TextureUsage usage = TextureUsage::render_attachment;
    TextureFormat format = TextureFormat::undefined;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PresentMode present_mode = PresentMode::auto_vsync;
    std::uint32_t desired_maximum_frame_latency = 2;
    CompositeAlphaMode alpha_mode = CompositeAlphaMode::automatic;
    std::vector<TextureFormat> view_formats;
};

// The outcome of an acquire: the status, and the frame for success and suboptimal.
struct SurfaceTexture;

class Surface {
  public:
    Surface() = default;
    explicit operator bool() const { return static_cast<bool>(state_); }

    // What the surface offers on the adapter; empty lists when it cannot present there.
    SurfaceCapabilities capabilities(const Adapter& adapter) const;
    // The default configuration for a size: first format, auto vsync, first alpha mode;
    // nothing when the adapter offers no format or present mode for the surface.
    std::optional<SurfaceConfiguration> default_config(const Adapter& adapter, std::uint32_t width,
                                                       std::uint32_t height) const;
    // (Re)configures the surface for a device. The result is the configuration as applied: the
    // size is the one the frames really have (the surface may allow less than asked for).
    // Errors are also logged.
    Result<SurfaceConfiguration> configure(const Device& device,
                                           const SurfaceConfiguration& configuration) const;
    // The next frame, waiting at most `timeout`.
    SurfaceTexture acquire(std::chrono::nanoseconds timeout = std::chrono::seconds(1)) const;

    std::shared_ptr<detail::SurfaceState> state_;
};

// An acquired frame. Present it once, or drop it unpresented (the next acquire hands the same
// image out again).
class SurfaceFrame {
  public:
    SurfaceFrame();
    SurfaceFrame(SurfaceFrame&&) noexcept;
    SurfaceFrame& operator=(SurfaceFrame&&) noexcept;
    ~SurfaceFrame();
    explicit operator bool() const { return static_cast<bool>(state_); }

    // The frame's texture (usage and format as configured).
    Texture texture() const;
    // Presents the frame; work submitted before that draws into it is waited for.
    Status present();

    std::unique_ptr<detail::SurfaceFrameState> state_;
};

struct SurfaceTexture {
    SurfaceStatus status = SurfaceStatus::undefined;
    SurfaceFrame frame;  // set for success and suboptimal
};

}  // namespace kavrel::gpu
