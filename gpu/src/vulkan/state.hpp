#pragma once
// The Vulkan back end's object states. Nothing outside gpu/src sees these types.

#include <volk.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "backend/backend.hpp"
#include "gpu/gpu.hpp"
#include "gpu/log.hpp"

namespace kavrel::gpu::detail {

// Log target of messages from the driver and its validation layer.
inline constexpr std::string_view driver_log_target = "gpu.driver";

// Logs invalid use under the layer's target and returns it as an error.
Error invalid(std::string message);
// An error for a failed driver call (device loss is reported separately).
Error driver_error(std::string_view what, VkResult result);
std::string_view result_name(VkResult result);

// ---- Instance and adapters ----

// The instance-level driver functions, loaded for each instance: volk's own table is
// process-wide, and a later instance would rewrite it under the devices of an earlier one.
// The debug-utils functions are here too, as the instance's extension provides them.
// clang-format off
#define KAVREL_VK_INSTANCE_FUNCTIONS(X) \
    X(vkDestroyInstance) \
    X(vkEnumeratePhysicalDevices) \
    X(vkEnumerateDeviceExtensionProperties) \
    X(vkGetPhysicalDeviceProperties) \
    X(vkGetPhysicalDeviceProperties2) \
    X(vkGetPhysicalDeviceQueueFamilyProperties) \
    X(vkGetPhysicalDeviceMemoryProperties) \
    X(vkGetPhysicalDeviceFeatures) \
    X(vkGetPhysicalDeviceFormatProperties) \
    X(vkGetPhysicalDeviceSurfaceSupportKHR) \
    X(vkGetPhysicalDeviceSurfaceFormatsKHR) \
    X(vkGetPhysicalDeviceSurfacePresentModesKHR) \
    X(vkGetPhysicalDeviceSurfaceCapabilitiesKHR) \
    X(vkDestroySurfaceKHR) \
    X(vkCreateDevice) \
    X(vkGetDeviceProcAddr) \
    X(vkCreateDebugUtilsMessengerEXT) \
    X(vkDestroyDebugUtilsMessengerEXT) \
    X(vkSetDebugUtilsObjectNameEXT) \
    X(vkCmdBeginDebugUtilsLabelEXT) \
    X(vkCmdEndDebugUtilsLabelEXT)
// clang-format on

struct InstanceFunctions {
#define KAVREL_VK_DECLARE(name) PFN_##name name = nullptr;
    KAVREL_VK_INSTANCE_FUNCTIONS(KAVREL_VK_DECLARE)
#undef KAVREL_VK_DECLARE
};

struct InstanceState {
    std::shared_ptr<backend::Instance> other;  // the back end beside Vulkan, if any
    InstanceDescriptor descriptor;
    InstanceFunctions vk;
    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    bool debug_utils = false;
    ~InstanceState();
};

struct AdapterState {
    std::shared_ptr<backend::Adapter> other;  // set when the other back end made it
    std::shared_ptr<InstanceState> instance;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    AdapterInfo info;
    Limits limits;
    Features features = Features::none;
    VkPhysicalDeviceFeatures vk_features{};
    VkPhysicalDeviceMemoryProperties memory{};
    bool has_swapchain = false;
};

// ---- Device ----

// A host-visible buffer the queue copies from; recycled once the GPU is done with it.
struct StagingChunk {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* data = nullptr;
    VkDeviceSize size = 0;
};

struct BufferState;
struct CommandBufferState;

// One vkQueueSubmit and what it keeps alive.
struct Submission {
    std::uint64_t serial = 0;
    VkFence fence = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<StagingChunk> staging;
    std::vector<VkCommandBuffer> free_buffers;
};

struct PendingMap {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t after_serial = 0;
};

// A render pass object, cached by the attachments' formats, samples and operations.
struct RenderPassKey {
    std::vector<std::uint32_t> words;
    friend bool operator<(const RenderPassKey& a, const RenderPassKey& b) {
        return a.words < b.words;
    }
};

// What every object of a device shares: the VkDevice and the queue's bookkeeping. Objects hold
// it, so it goes after the last of them.
struct DeviceCore {
    std::shared_ptr<AdapterState> adapter;
    VkDevice device = VK_NULL_HANDLE;
    VolkDeviceTable vk{};  // this device's own driver functions
    VkQueue queue = VK_NULL_HANDLE;
    Limits limits;
    Features features = Features::none;
    bool discard_labels = false;
    bool debug_utils = false;
    VkFormat depth24plus = VK_FORMAT_UNDEFINED;
    VkFormat depth24plus_stencil8 = VK_FORMAT_UNDEFINED;

    std::mutex mutex;  // everything below
    std::condition_variable changed;
    VkCommandPool pool = VK_NULL_HANDLE;
    VkCommandBuffer uploads = VK_NULL_HANDLE;  // recorded writes for the next submission
    std::vector<std::shared_ptr<void>> upload_keep;
    std::vector<StagingChunk> upload_staging;
    std::vector<StagingChunk> free_staging;
    std::deque<Submission> in_flight;
    std::vector<PendingMap> pending_maps;
    std::uint64_t submitted_serial = 0;
    std::uint64_t completed_serial = 0;
    std::map<RenderPassKey, VkRenderPass> render_passes;
    bool stopping = false;
    bool destroyed = false;
    bool delivering = false;  // mapping callbacks are running on the completion thread

    std::mutex lost_mutex;  // the device-lost state
    DeviceLostCallback lost_callback;
    bool lost = false;
    bool lost_reported = false;
    DeviceLostReason lost_reason = DeviceLostReason::unknown;
    std::string lost_message;

    ~DeviceCore();

    const InstanceFunctions& instance_vk() const { return adapter->instance->vk; }

    // Reports the loss once: the callback runs now, on this thread, if one is registered.
    void report_lost(DeviceLostReason reason, std::string message);
    // Checks a driver result for device loss.
    VkResult check(VkResult result);
    bool is_destroyed();
    // Lost as the driver reported it (or forced by a test), or destroyed.
    bool is_lost();

    void set_label(VkObjectType type, std::uint64_t handle, const std::string& label);
    std::optional<std::uint32_t> memory_type(std::uint32_t bits, VkMemoryPropertyFlags wanted,
                                             VkMemoryPropertyFlags preferred);
    // Allocates and binds memory for a buffer or image.
    Result<VkDeviceMemory> allocate(const VkMemoryRequirements& requirements,
                                    VkMemoryPropertyFlags wanted, VkMemoryPropertyFlags preferred,
                                    VkMemoryPropertyFlags* chosen);

    // Caller holds `mutex`.
    Result<StagingChunk> take_staging(VkDeviceSize size);
    Result<VkCommandBuffer> upload_commands();  // begins the uploads buffer when needed
    Result<VkCommandBuffer> allocate_command_buffer();
    VkRenderPass render_pass(const RenderPassKey& key, const VkRenderPassCreateInfo& info);

    // Submits recorded uploads and `buffers`; waits and signals as given. Caller holds `mutex`.
    Status submit_locked(std::vector<VkCommandBuffer> buffers,
                         std::vector<std::shared_ptr<void>> keep,
                         const std::vector<VkSemaphore>& waits,
                         const std::vector<VkSemaphore>& signals,
                         std::vector<VkCommandBuffer> free_after = {});
    // Returns a finished submission's fence, staging and command buffers (caller holds `mutex`;
    // the objects it keeps are released by the caller afterwards, without the lock).
    void retire(Submission& submission);
    void destroy_staging(StagingChunk& chunk);
};

// The object behind Device and Queue handles: the core and the completion thread.
struct DeviceState {
    std::shared_ptr<DeviceCore> core;  // null for devices of the other back end
    std::shared_ptr<backend::Device> other;
    std::thread completion;

    DeviceState(std::shared_ptr<DeviceCore> core);
    explicit DeviceState(std::shared_ptr<backend::Device> other);
    ~DeviceState();
    void run_completion();
    void wait_idle();
};

// ---- Resources ----

struct BufferState : std::enable_shared_from_this<BufferState> {
    std::shared_ptr<backend::Buffer> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* host = nullptr;  // persistently mapped memory of mappable buffers
    std::uint64_t size = 0;
    BufferUsage usage = BufferUsage::none;
    std::string label;

    std::mutex mutex;  // the mapping
    MapState map_state = MapState::unmapped;
    MapMode map_mode = MapMode::read;
    std::uint64_t map_offset = 0;
    std::uint64_t map_size = 0;
    MapCallback map_callback;
    std::vector<std::byte> creation_shadow;  // mapped at creation without host memory
    bool destroyed = false;

    ~BufferState();
    void release();
};

// Presentation bookkeeping of one acquired swapchain image.
struct FrameSync {
    VkSemaphore acquire = VK_NULL_HANDLE;   // owned here
    VkSemaphore rendered = VK_NULL_HANDLE;  // the swapchain image's, not owned
    bool acquire_waited = false;
    std::atomic<bool> drawn = false;  // by submitted work; recording reads it on any thread
    std::shared_ptr<DeviceCore> core;
    ~FrameSync();
};

struct TextureState {
    std::shared_ptr<backend::Texture> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;  // null for swapchain images
    VkFormat vk_format = VK_FORMAT_UNDEFINED;
    TextureDescriptor descriptor;
    std::shared_ptr<FrameSync> frame;  // set for the image of an acquired frame
    std::shared_ptr<void> swapchain;   // keeps a swapchain image's swapchain
    bool destroyed = false;
    ~TextureState();
};

struct TextureViewState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<TextureState> texture;
    VkImageView view = VK_NULL_HANDLE;
    TextureFormat format = TextureFormat::undefined;
    TextureViewDimension dimension = TextureViewDimension::d2;
    std::uint32_t base_mip = 0;
    std::uint32_t width = 0, height = 0;
    ~TextureViewState();
};

struct SamplerState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkSampler sampler = VK_NULL_HANDLE;
    bool comparison = false;
    bool filtering = false;
    ~SamplerState();
};

struct BindGroupLayoutState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    std::vector<BindGroupLayoutEntry> entries;  // sorted by binding
    ~BindGroupLayoutState();
};

struct BindGroupState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<BindGroupLayoutState> layout;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<void>> resources;
    std::uint32_t dynamic_count = 0;
    ~BindGroupState();
};

struct PipelineLayoutState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
    ~PipelineLayoutState();
};

// A resource variable of a shader module, as read from its SPIR-V.
struct ShaderBinding {
    std::uint32_t set = 0;
    std::uint32_t binding = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    TextureSampleType sample_type = TextureSampleType::float_filterable;
    TextureViewDimension dimension = TextureViewDimension::d2;
    bool multisampled = false;
};

struct ShaderModuleState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkShaderModule module = VK_NULL_HANDLE;
    std::vector<std::pair<ShaderStages, std::string>> entry_points;
    std::vector<ShaderBinding> bindings;
    ~ShaderModuleState();
};

struct RenderPipelineState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    std::mutex mutex;
    std::map<RenderPassKey, VkPipeline> variants;
    std::function<VkPipeline(VkRenderPass)> build;  // makes a variant for a render pass
    std::shared_ptr<PipelineLayoutState> layout;
    std::vector<TextureFormat> color_formats;
    TextureFormat depth_format = TextureFormat::undefined;
    std::uint32_t samples = 1;
    std::vector<VertexBufferLayout> vertex_buffers;
    ~RenderPipelineState();
};

// ---- Commands ----

// The attachments of a render pass as far as the driver's render pass object depends on them.
struct PassAttachments {
    struct Color {
        VkFormat format = VK_FORMAT_UNDEFINED;
        std::uint32_t samples = 1;
        bool resolve = false;
        LoadOp load = LoadOp::clear;
        StoreOp store = StoreOp::store;
        bool from_undefined = false;  // a presentable image whose contents are not kept
        bool present = false;         // ends ready for presentation
    };
    std::vector<Color> colors;
    VkFormat depth_format = VK_FORMAT_UNDEFINED;
    std::uint32_t depth_samples = 1;
    LoadOp depth_load = LoadOp::undefined, stencil_load = LoadOp::undefined;
    StoreOp depth_store = StoreOp::undefined, stencil_store = StoreOp::undefined;
    // The part that decides which pipelines may draw in the pass.
    RenderPassKey compatibility() const;
    RenderPassKey key() const;
};

struct CommandBufferState {
    std::shared_ptr<backend::Object> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    VkCommandPool pool = VK_NULL_HANDLE;  // its own, since recording needs the pool to itself
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    std::vector<VkFramebuffer> framebuffers;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<std::shared_ptr<FrameSync>> frames;
    bool submitted = false;
    ~CommandBufferState();
};

struct CommandEncoderState {
    std::shared_ptr<backend::CommandEncoder> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<CommandBufferState> commands;
    std::string label;
    bool pass_open = false;
    bool failed = false;
    bool finished = false;
    void fail(std::string message);
};

struct BoundBuffer {
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

struct RenderPassState {
    std::unique_ptr<backend::RenderPass> other;  // set when the other back end made it
    std::shared_ptr<CommandEncoderState> encoder;
    std::uint32_t width = 0, height = 0;
    std::vector<TextureFormat> color_formats;
    TextureFormat depth_format = TextureFormat::undefined;
    std::uint32_t samples = 1;
    std::shared_ptr<RenderPipelineState> pipeline;
    std::vector<std::shared_ptr<BindGroupState>> groups;
    std::vector<std::vector<std::uint32_t>> dynamic_offsets;
    std::vector<bool> groups_dirty;
    std::vector<BoundBuffer> vertex_buffers;
    BoundBuffer index_buffer;
    IndexFormat index_format = IndexFormat::undefined;
    PassAttachments attachments_;
    bool labelled = false;
    bool ended = false;

    // Sets the viewport in WebGPU's terms: y down from the top, clip space y up.
    void set_viewport_now(float x, float y, float width, float height, float min_depth,
                          float max_depth);

    bool usable(std::string_view command);
    void fail(std::string message) { encoder->fail(std::move(message)); }
    bool ready_to_draw(std::string_view command);
};

struct StagedWriteState {
    std::unique_ptr<backend::StagedWrite> other;  // set when the other back end made it
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<BufferState> buffer;
    std::uint64_t offset = 0;
    StagingChunk chunk;
    std::uint64_t size = 0;
    bool done = false;
    void finish();
};

// ---- Surfaces ----

struct SurfaceHandle {
    std::shared_ptr<InstanceState> instance;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    GLFWwindow* window = nullptr;
    ~SurfaceHandle();
};

struct SwapchainState {
    std::shared_ptr<DeviceCore> core;
    std::shared_ptr<SurfaceHandle> surface;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    SurfaceConfiguration configuration;
    std::vector<std::shared_ptr<TextureState>> images;
    std::vector<VkSemaphore> rendered;  // one per image
    std::mutex mutex;
    std::optional<std::uint32_t> unpresented;  // an image dropped unpresented
    ~SwapchainState();
};

// A headless surface: its frames are plain textures, its acquire results come from a script.
struct SurfaceScriptState {
    std::shared_ptr<InstanceState> instance;
    std::vector<TextureFormat> formats;

    std::mutex mutex;  // everything below
    std::deque<SurfaceStatus> statuses;
    std::uint32_t max_width = 0, max_height = 0;
    std::size_t presented = 0;
    std::shared_ptr<TextureState> last_presented;
    std::optional<SurfaceConfiguration> configuration;
    std::function<bool()> device_lost;  // of the configuration's device
    std::vector<std::shared_ptr<TextureState>> images;
    std::size_t next_image = 0;
};

// A window surface has `handle` (Vulkan), `other` or both; a scripted one has `script`.
struct SurfaceState {
    std::shared_ptr<backend::Surface> other;  // the other back end's side of a window surface
    bool other_configured = false;            // configured last for a device of that back end
    std::shared_ptr<SurfaceHandle> handle;
    std::shared_ptr<SurfaceScriptState> script;
    std::mutex mutex;
    std::shared_ptr<SwapchainState> swapchain;
};

struct SurfaceFrameState {
    std::unique_ptr<backend::SurfaceFrame> other;  // set when the other back end made it
    std::shared_ptr<SwapchainState> swapchain;     // null for scripted frames
    std::shared_ptr<SurfaceScriptState> script;
    std::uint32_t image = 0;
    std::shared_ptr<TextureState> texture;
    bool presented = false;
};

// Checks a configuration against what the surface offers and the device's limits; logs and
// returns the fault.
Status check_configuration(const SurfaceCapabilities& capabilities, const Limits& limits,
                           const SurfaceConfiguration& configuration);
// Tells whether a device of either back end is lost, without keeping the device itself.
std::function<bool()> loss_probe(const DeviceState& device);
const std::shared_ptr<AdapterState>& adapter_of(const DeviceState& device);
// The scripted surface's side of Surface and SurfaceFrame.
SurfaceCapabilities scripted_capabilities(const SurfaceScriptState& script,
                                          const AdapterState& adapter);
Result<SurfaceConfiguration> configure_scripted(SurfaceScriptState& script, const Device& device,
                                                const SurfaceConfiguration& configuration);
SurfaceTexture acquire_scripted(const std::shared_ptr<SurfaceScriptState>& script);
Status present_scripted(SurfaceFrameState& frame);

// ---- Shared helpers ----

VkDescriptorType descriptor_type(const BindGroupLayoutEntry& entry);
// Reads the entry points and resource variables of SPIR-V; false when it is malformed.
bool reflect_spirv(std::span<const std::uint32_t> code, ShaderModuleState& module);
// The bind group layouts that a pipeline without a layout takes from its shaders' bindings, one
// per group up to the highest.
std::vector<BindGroupLayoutDescriptor> derived_layouts(
    const std::vector<std::pair<const ShaderModuleState*, ShaderStages>>& stages,
    const std::string& label);
// The entry point of a stage: the named one, or the module's only one for the stage.
std::optional<std::string> find_entry(const ShaderModuleState& module, ShaderStages stage,
                                      const std::string& name);
Result<std::shared_ptr<BindGroupLayoutState>> make_bind_group_layout(
    const std::shared_ptr<DeviceCore>& core, const BindGroupLayoutDescriptor& descriptor);
Result<std::shared_ptr<PipelineLayoutState>> make_pipeline_layout(
    const std::shared_ptr<DeviceCore>& core,
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups, const std::string& label);

VkRenderPass render_pass_for(DeviceCore& core, const PassAttachments& attachments);
// The pipeline's driver object for passes of the given compatibility; made on first use.
VkPipeline pipeline_variant(RenderPipelineState& pipeline, const PassAttachments& attachments);

// Queues a copy of `data` into the buffer ahead of the next submission (range checked by caller).
Status stage_buffer_write(const std::shared_ptr<BufferState>& buffer, std::uint64_t offset,
                          std::span<const std::byte> data);

VkFormat to_vk(const DeviceCore& core, TextureFormat format);
TextureFormat from_vk(VkFormat format);
// Bytes of one texel of an uncompressed colour format; 0 for others.
std::uint32_t texel_size(TextureFormat format);
VkImageAspectFlags aspects_of(TextureFormat format);
VkCompareOp to_vk(CompareFunction function);
// The image side of a buffer-image copy (the buffer side is left at zero).
VkBufferImageCopy image_copy_region(const TextureDescriptor& texture, std::uint32_t mip_level,
                                    const Origin3d& origin, const Extent3d& size);

// Records a barrier that orders all earlier work before all later work, host reads included.
void full_barrier(const DeviceCore& core, VkCommandBuffer buffer);

}  // namespace kavrel::gpu::detail
