// Render pipelines (with layouts derived from their shaders) and the render pass objects they
// are made against.

#include <algorithm>
#include <map>

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::BindGroupLayoutState;
using detail::invalid;
using detail::PassAttachments;
using detail::RenderPassKey;
using detail::RenderPipelineState;

namespace detail {

// Destroys each pipeline stored by pipeline_variant. The body runs before the members are
// released, so core can still be used here. The render passes the pipelines were built against are
// not destroyed here, since variants holds only pipeline handles.
RenderPipelineState::~RenderPipelineState() {
    for (auto& [key, pipeline] : variants)
        core->vk.vkDestroyPipeline(core->device, pipeline, nullptr);
}

// Reduces the attachments to what decides whether a pipeline may be used in a render pass:
// formats, sample counts and which colours resolve. Load and store operations and image layouts
// are left out because Vulkan ignores them for compatibility, so one pipeline serves both a
// clearing and a loading pass. Anything added here splits the variants further and causes more
// pipelines to be built.
RenderPassKey PassAttachments::compatibility() const {
    RenderPassKey key;
    for (const auto& color : colors) {
        // Three words per colour, in attachment order. A 4-sample colour that resolves gives its
        // format, 4 and 1; the same colour without a resolve ends in 0 and so gets a different
        // key.
        key.words.insert(key.words.end(), {static_cast<std::uint32_t>(color.format), color.samples,
                                           color.resolve ? 1u : 0u});
    }
    // The marker is a value no VkFormat has, so the depth words cannot be read as one more colour.
    // Without it, a pass with an extra colour could produce the same words as a pass with depth.
    key.words.insert(key.words.end(),
                     {0xFFFFFFFFu, static_cast<std::uint32_t>(depth_format), depth_samples});
    return key;
}

// Extends compatibility() with what changes the render pass object but not which pipelines fit it.
// Whatever render_pass_for reads from an attachment must appear here or in compatibility(), or two
// different descriptions would share a key.
RenderPassKey PassAttachments::key() const {
    RenderPassKey key = compatibility();
    for (const auto& color : colors) {
        // These two flags pick the image layouts in render_pass_for, so they belong to the
        // identity of the pass although pipelines do not depend on them.
        key.words.insert(
            key.words.end(),
            {static_cast<std::uint32_t>(color.load), static_cast<std::uint32_t>(color.store),
             color.from_undefined ? 1u : 0u, color.present ? 1u : 0u});
    }
    key.words.insert(
        key.words.end(),
        {static_cast<std::uint32_t>(depth_load), static_cast<std::uint32_t>(depth_store),
         static_cast<std::uint32_t>(stencil_load), static_cast<std::uint32_t>(stencil_store)});
    return key;
}

namespace {

// Operations other than clear and load become "don't care", which lets the driver discard the old
// contents.
VkAttachmentLoadOp to_vk(LoadOp op) {
    return op == LoadOp::clear  ? VK_ATTACHMENT_LOAD_OP_CLEAR
           : op == LoadOp::load ? VK_ATTACHMENT_LOAD_OP_LOAD
                                : VK_ATTACHMENT_LOAD_OP_DONT_CARE;
}

VkAttachmentStoreOp to_vk(StoreOp op) {
    return op == StoreOp::store ? VK_ATTACHMENT_STORE_OP_STORE : VK_ATTACHMENT_STORE_OP_DONT_CARE;
}

}  // namespace

VkRenderPass render_pass_for(DeviceCore& core, const PassAttachments& a) {
    std::vector<VkAttachmentDescription> descriptions;
    std::vector<VkAttachmentReference> colors, resolves;
    // Decides whether the subpass gets a resolve array at all; the array itself is filled below in
    // either case.
    const bool any_resolve =
        std::any_of(a.colors.begin(), a.colors.end(), [](const auto& c) { return c.resolve; });
    for (const auto& color : a.colors) {
        VkAttachmentDescription d{};
        d.format = color.format;
        d.samples = static_cast<VkSampleCountFlagBits>(color.samples);
        d.loadOp = to_vk(color.load);
        d.storeOp = to_vk(color.store);
        d.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        d.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // The colour image itself is presented only when nothing is resolved from it. When it
        // resolves, the resolve target is the presented image and this multisampled one stays in
        // the general layout.
        const bool direct_present = color.present && !color.resolve;
        // Starting from the undefined layout lets the driver throw the old pixels away, so it is
        // used only when from_undefined says there are none to keep. Otherwise a presented image
        // starts in the present layout, which preserves its contents for a load.
        d.initialLayout = direct_present && color.from_undefined ? VK_IMAGE_LAYOUT_UNDEFINED
                          : direct_present                       ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
                                                                 : VK_IMAGE_LAYOUT_GENERAL;
        d.finalLayout = direct_present ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_GENERAL;
        // The index is taken before the description is pushed, so it is the position the
        // description is about to get. Swapping the two statements would make each reference point
        // one too far.
        colors.push_back(
            {static_cast<std::uint32_t>(descriptions.size()),
             direct_present ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_GENERAL});
        descriptions.push_back(d);
    }
    // A second loop, so that the resolve targets come after the whole run of colours instead of
    // being interleaved with them.
    for (const auto& color : a.colors) {
        if (!color.resolve) {
            // Vulkan reads one resolve reference per colour attachment, so a colour without a
            // resolve still needs a placeholder. In the example with two colours, resolves becomes
            // unused, 2.
            resolves.push_back({VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED});
            continue;
        }
        VkAttachmentDescription d{};
        d.format = color.format;
        d.samples = VK_SAMPLE_COUNT_1_BIT;
        // The resolve writes the target at the end of the subpass, so its earlier contents need
        // not be loaded, but the result must be stored. This holds whatever load and store
        // operations the multisampled colour has.
        d.loadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        d.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
        d.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
        d.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
        // A presented resolve target starts as undefined whether or not from_undefined is set,
        // since its old pixels are not loaded.
        d.initialLayout = color.present ? VK_IMAGE_LAYOUT_UNDEFINED : VK_IMAGE_LAYOUT_GENERAL;
        d.finalLayout = color.present ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR : VK_IMAGE_LAYOUT_GENERAL;
        resolves.push_back(
            {static_cast<std::uint32_t>(descriptions.size()),
             color.present ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_GENERAL});
        descriptions.push_back(d);
    }
    // Stays unused when there is no depth format; the subpass then gets a null pointer instead of
    // this reference.
    VkAttachmentReference depth{VK_ATTACHMENT_UNUSED, VK_IMAGE_LAYOUT_UNDEFINED};
    if (a.depth_format != VK_FORMAT_UNDEFINED) {
        VkAttachmentDescription d{};
        d.format = a.depth_format;
        d.samples = static_cast<VkSampleCountFlagBits>(a.depth_samples);
        d.loadOp = to_vk(a.depth_load);
        d.storeOp = to_vk(a.depth_store);
        d.stencilLoadOp = to_vk(a.stencil_load);
        d.stencilStoreOp = to_vk(a.stencil_store);
        // Depth starts, stays and ends in the general layout, so the pass makes no layout change
        // for it.
        d.initialLayout = VK_IMAGE_LAYOUT_GENERAL;
        d.finalLayout = VK_IMAGE_LAYOUT_GENERAL;
        depth = {static_cast<std::uint32_t>(descriptions.size()), VK_IMAGE_LAYOUT_GENERAL};
        descriptions.push_back(d);
    }
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = static_cast<std::uint32_t>(colors.size());
    subpass.pColorAttachments = colors.data();
    // A null array means that no colour resolves. When one does, the array has exactly
    // colorAttachmentCount entries, because the loop above pushes one per colour.
    subpass.pResolveAttachments = any_resolve ? resolves.data() : nullptr;
    subpass.pDepthStencilAttachment = a.depth_format != VK_FORMAT_UNDEFINED ? &depth : nullptr;
    // Work before and after the pass is ordered by the barriers around it; these make the
    // attachment layout changes wait for the frame's acquire.
    VkSubpassDependency dependencies[2]{};
    dependencies[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[0].dstSubpass = 0;
    dependencies[0].srcStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    dependencies[0].srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    dependencies[0].dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
    dependencies[0].dstStageMask = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
    // The mirror of the first dependency: it runs from the subpass to whatever follows the pass
    // and keeps the same access masks. It covers the change to the final layout, as the first
    // covers the change from the initial one.
    dependencies[1] = dependencies[0];
    dependencies[1].srcSubpass = 0;
    dependencies[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    dependencies[1].srcStageMask = VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT;
    dependencies[1].dstStageMask = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;
    // The create info points into local vectors and arrays, so it is valid only until this
    // function returns and must be consumed within the call below.
    VkRenderPassCreateInfo info{VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO};
    info.attachmentCount = static_cast<std::uint32_t>(descriptions.size());
    info.pAttachments = descriptions.data();
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = dependencies;
    // The lock is taken only once the description is complete, so core.mutex covers the lookup or
    // creation and not the preparation.
    std::lock_guard lock(core.mutex);
    return core.render_pass(a.key(), info);
}

// Returns the pipeline fitting these attachments, building it on first use. Vulkan pipelines are
// tied to a class of compatible render passes, so one RenderPipelineState may own several. Returns
// a null handle when the render pass or the pipeline cannot be made. The pipeline stays owned by
// the state and is destroyed with it.
VkPipeline pipeline_variant(RenderPipelineState& pipeline, const PassAttachments& attachments) {
    const RenderPassKey key = attachments.compatibility();
    // Held through the build, so two threads asking for the same variant cannot both create it.
    // render_pass_for takes core.mutex while this one is held, so the order is pipeline first,
    // then core; taking them the other way round elsewhere could deadlock.
    std::lock_guard lock(pipeline.mutex);
    if (const auto it = pipeline.variants.find(key); it != pipeline.variants.end())
        return it->second;
    // The pass is made from the full key but the pipeline is stored under the compatible one. A
    // variant first built against a clearing pass is therefore found again for a loading pass with
    // the same formats and samples.
    const VkRenderPass pass = render_pass_for(*pipeline.core, attachments);
    if (!pass) return VK_NULL_HANDLE;
    const VkPipeline made = pipeline.build(pass);
    // Only successes are stored, so a failed build is tried again on the next call and the
    // destructor never meets a null handle from here.
    if (made) pipeline.variants.emplace(key, made);
    return made;
}

}  // namespace detail

namespace {

// Translates the format and reports its size in bytes, which create_render_pipeline needs to check
// that an attribute fits its stride. A new format needs both values: float32x3, for instance, is
// three 4-byte components, hence 12.
VkFormat vertex_format(VertexFormat format, std::uint32_t& size) {
    switch (format) {
        case VertexFormat::uint8x2:
            size = 2;
            return VK_FORMAT_R8G8_UINT;
        case VertexFormat::uint8x4:
            size = 4;
            return VK_FORMAT_R8G8B8A8_UINT;
        case VertexFormat::unorm8x2:
            size = 2;
            return VK_FORMAT_R8G8_UNORM;
        case VertexFormat::unorm8x4:
            size = 4;
            return VK_FORMAT_R8G8B8A8_UNORM;
        case VertexFormat::uint16x2:
            size = 4;
            return VK_FORMAT_R16G16_UINT;
        case VertexFormat::uint16x4:
            size = 8;
            return VK_FORMAT_R16G16B16A16_UINT;
        case VertexFormat::float16x2:
            size = 4;
            return VK_FORMAT_R16G16_SFLOAT;
        case VertexFormat::float16x4:
            size = 8;
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case VertexFormat::float32:
            size = 4;
            return VK_FORMAT_R32_SFLOAT;
        case VertexFormat::float32x2:
            size = 8;
            return VK_FORMAT_R32G32_SFLOAT;
        case VertexFormat::float32x3:
            size = 12;
            return VK_FORMAT_R32G32B32_SFLOAT;
        case VertexFormat::float32x4:
            size = 16;
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case VertexFormat::uint32:
            size = 4;
            return VK_FORMAT_R32_UINT;
        case VertexFormat::uint32x2:
            size = 8;
            return VK_FORMAT_R32G32_UINT;
        case VertexFormat::uint32x3:
            size = 12;
            return VK_FORMAT_R32G32B32_UINT;
        case VertexFormat::uint32x4:
            size = 16;
            return VK_FORMAT_R32G32B32A32_UINT;
        case VertexFormat::sint32:
            size = 4;
            return VK_FORMAT_R32_SINT;
        case VertexFormat::sint32x2:
            size = 8;
            return VK_FORMAT_R32G32_SINT;
        case VertexFormat::sint32x3:
            size = 12;
            return VK_FORMAT_R32G32B32_SINT;
        case VertexFormat::sint32x4:
            size = 16;
            return VK_FORMAT_R32G32B32A32_SINT;
        // A format without a case above ends here, and the caller turns the undefined result into
        // an error.
        default:
            size = 0;
            return VK_FORMAT_UNDEFINED;
    }
}

// Used for both the colour and the alpha equation. In the alpha equation Vulkan takes the alpha
// component for the colour factors, so no separate alpha table is needed.
VkBlendFactor to_vk(BlendFactor factor) {
    switch (factor) {
        case BlendFactor::zero:
            return VK_BLEND_FACTOR_ZERO;
        case BlendFactor::one:
            return VK_BLEND_FACTOR_ONE;
        case BlendFactor::src:
            return VK_BLEND_FACTOR_SRC_COLOR;
        case BlendFactor::one_minus_src:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_COLOR;
        case BlendFactor::src_alpha:
            return VK_BLEND_FACTOR_SRC_ALPHA;
        case BlendFactor::one_minus_src_alpha:
            return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
        case BlendFactor::dst:
            return VK_BLEND_FACTOR_DST_COLOR;
        case BlendFactor::one_minus_dst:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_COLOR;
        case BlendFactor::dst_alpha:
            return VK_BLEND_FACTOR_DST_ALPHA;
        case BlendFactor::one_minus_dst_alpha:
            return VK_BLEND_FACTOR_ONE_MINUS_DST_ALPHA;
        case BlendFactor::src_alpha_saturated:
            return VK_BLEND_FACTOR_SRC_ALPHA_SATURATE;
        // The constant is not part of the pipeline; it is dynamic state and comes from the command
        // buffer.
        case BlendFactor::constant:
            return VK_BLEND_FACTOR_CONSTANT_COLOR;
        case BlendFactor::one_minus_constant:
            return VK_BLEND_FACTOR_ONE_MINUS_CONSTANT_COLOR;
    }
    return VK_BLEND_FACTOR_ONE;
}

VkBlendOp to_vk(BlendOperation operation) {
    switch (operation) {
        case BlendOperation::subtract:
            return VK_BLEND_OP_SUBTRACT;
        case BlendOperation::reverse_subtract:
            return VK_BLEND_OP_REVERSE_SUBTRACT;
        case BlendOperation::min:
            return VK_BLEND_OP_MIN;
        case BlendOperation::max:
            return VK_BLEND_OP_MAX;
        // Any operation without its own case, addition included, becomes an addition.
        default:
            return VK_BLEND_OP_ADD;
    }
}

VkStencilOp to_vk(StencilOperation operation) {
    switch (operation) {
        case StencilOperation::zero:
            return VK_STENCIL_OP_ZERO;
        case StencilOperation::replace:
            return VK_STENCIL_OP_REPLACE;
        case StencilOperation::invert:
            return VK_STENCIL_OP_INVERT;
        case StencilOperation::increment_clamp:
            return VK_STENCIL_OP_INCREMENT_AND_CLAMP;
        case StencilOperation::decrement_clamp:
            return VK_STENCIL_OP_DECREMENT_AND_CLAMP;
        case StencilOperation::increment_wrap:
            return VK_STENCIL_OP_INCREMENT_AND_WRAP;
        case StencilOperation::decrement_wrap:
            return VK_STENCIL_OP_DECREMENT_AND_WRAP;
        // Leaves the stencil value as it is for any operation not listed above.
        default:
            return VK_STENCIL_OP_KEEP;
    }
}

// The fields are filled by position, in the order of VkStencilOpState: fail, pass, depth fail,
// compare, compare mask, write mask, reference. The reference of 0 is never used, because the
// pipeline declares the stencil reference as dynamic state.
VkStencilOpState to_vk(const StencilFaceState& face, std::uint32_t read, std::uint32_t write) {
    return {to_vk(face.fail_op),
            to_vk(face.pass_op),
            to_vk(face.depth_fail_op),
            detail::to_vk(face.compare),
            read,
            write,
            0};
}

}  // namespace

// Picks the entry point for a stage. A given name must match exactly within that stage. An empty
// name means "the only one": with a single vertex entry it is returned, while with two the count
// reaches 2 and the result is empty, since the choice would be ambiguous. A name that matches
// nothing does not fall back to the sole entry.
std::optional<std::string> detail::find_entry(const ShaderModuleState& module, ShaderStages stage,
                                              const std::string& name) {
    std::optional<std::string> found;
    int matches = 0;
    for (const auto& [entry_stage, entry_name] : module.entry_points) {
        if (entry_stage != stage) continue;
        if (!name.empty() && entry_name == name) return entry_name;
        ++matches;
        found = entry_name;
    }
    if (name.empty() && matches == 1) return found;
    return std::nullopt;
}

// Builds bind group layout descriptors from the bindings the shaders declare, merging the stages.
// The position in the result equals the set number, which the pipeline layout relies on. The
// ordered maps make the entries come out by ascending binding number, whatever order the shaders
// list them in.
std::vector<BindGroupLayoutDescriptor> detail::derived_layouts(
    const std::vector<std::pair<const ShaderModuleState*, ShaderStages>>& stages,
    const std::string& label) {
    std::map<std::uint32_t, std::map<std::uint32_t, BindGroupLayoutEntry>> groups;
    std::uint32_t highest = 0;
    bool any_binding = false;
    for (const auto& [module, stage] : stages) {
        for (const auto& binding : module->bindings) {
            // The first use creates the entry and later stages find the same one, so a binding
            // shared by the vertex and fragment shaders becomes one entry visible to both. The
            // kind set by a later stage is written over the earlier one.
            auto& entry = groups[binding.set][binding.binding];
            entry.binding = binding.binding;
            entry.visibility |= stage;
            switch (binding.type) {
                case VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER:
                    entry.buffer.type = BufferBindingType::uniform;
                    break;
                case VK_DESCRIPTOR_TYPE_STORAGE_BUFFER:
                    entry.buffer.type = BufferBindingType::storage;
                    break;
                case VK_DESCRIPTOR_TYPE_SAMPLER:
                    // The binding's type says only that it is a sampler, so derived layouts settle
                    // on filtering. A caller who needs another kind has to pass a layout
                    // explicitly.
                    entry.sampler.type = SamplerBindingType::filtering;
                    break;
                case VK_DESCRIPTOR_TYPE_STORAGE_IMAGE:
                    entry.storage_texture.access = StorageTextureAccess::read_write;
                    entry.storage_texture.view_dimension = binding.dimension;
                    break;
                // The remaining types are treated as sampled textures, described by what was
                // recorded for the shader variable.
                default:
                    entry.texture.sample_type = binding.sample_type;
                    entry.texture.view_dimension = binding.dimension;
                    entry.texture.multisampled = binding.multisampled;
                    break;
            }
            highest = std::max(highest, binding.set);
            any_binding = true;
        }
    }
    std::vector<BindGroupLayoutDescriptor> layouts;
    // Needed because highest is 0 both when only set 0 is used and when nothing is; without this
    // test, shaders with no resources would get one empty group.
    if (!any_binding) return layouts;
    // Gaps are filled so that set numbers stay equal to indices. Shaders using sets 0 and 2 give
    // three descriptors, with group 1 empty; groups[set] creates that empty map on access.
    for (std::uint32_t set = 0; set <= highest; ++set) {
        BindGroupLayoutDescriptor descriptor{fmt::format("{} group {}", label, set), {}};
        for (const auto& [binding, entry] : groups[set]) descriptor.entries.push_back(entry);
        layouts.push_back(std::move(descriptor));
    }
    return layouts;
}

namespace {

// Bind group layouts from the shaders' resource variables.
Result<std::vector<std::shared_ptr<BindGroupLayoutState>>> derive_layouts(
    const std::shared_ptr<detail::DeviceCore>& core,
    const std::vector<std::pair<const detail::ShaderModuleState*, ShaderStages>>& stages,
    const std::string& label) {
    std::vector<std::shared_ptr<BindGroupLayoutState>> layouts;
    for (const auto& descriptor : detail::derived_layouts(stages, label)) {
        auto layout = detail::make_bind_group_layout(core, descriptor);
        // The first failure ends the work, and the layouts made so far are released with the
        // vector.
        if (!layout) return layout.error();
        layouts.push_back(std::move(layout.value()));
    }
    return layouts;
}

}  // namespace

// Validates the descriptor, settles the layout, copies the driver's input into a Build that the
// state keeps, and then builds one variant at once. Checks come before any use of what they guard:
// entry points are resolved before they are stored, and attributes are measured before they are
// recorded. No pipeline object is returned unless that first variant was made.
Result<RenderPipeline> Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
    // When another implementation is set, it takes the whole call and none of the checks below
    // apply.
    if (state_->other) return state_->other->create_render_pipeline(d);
    auto& core = state_->core;
    // Puts the call and the pipeline's label in front of the message, so errors from many
    // pipelines can be told apart.
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_render_pipeline '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // Vulkan handles belong to the device that made them, so the module must share this device's
    // core. The empty handle is tested first because the second test reads its state.
    if (!d.vertex.module || d.vertex.module.state_->core != core) {
        return fault("the vertex module is missing or of another device");
    }
    const auto vertex_entry =
        detail::find_entry(*d.vertex.module.state_, ShaderStages::vertex, d.vertex.entry_point);
    if (!vertex_entry)
        return fault(fmt::format("no vertex entry point '{}'", d.vertex.entry_point));
    std::optional<std::string> fragment_entry;
    // The fragment stage is optional. Without it there are no colour targets and fragment_entry
    // stays empty, which suits passes that only write depth.
    if (d.fragment) {
        if (!d.fragment->module || d.fragment->module.state_->core != core) {
            return fault("the fragment module is missing or of another device");
        }
        fragment_entry = detail::find_entry(*d.fragment->module.state_, ShaderStages::fragment,
                                            d.fragment->entry_point);
        if (!fragment_entry) {
            return fault(fmt::format("no fragment entry point '{}'", d.fragment->entry_point));
        }
        if (d.fragment->targets.size() > core->limits.max_color_attachments) {
            return fault("too many colour targets");
        }
    }

    // Vertex input.
    if (d.vertex.buffers.size() > core->limits.max_vertex_buffers)
        return fault("too many vertex buffers");
    std::vector<VkVertexInputBindingDescription> bindings;
    std::vector<VkVertexInputAttributeDescription> attributes;
    // One flag per location, shared by the vertex buffers, so a location used in two different
    // buffers is caught just like a repeat within one.
    std::vector<bool> locations(core->limits.max_vertex_attributes, false);
    // The position of a buffer in the descriptor is its Vulkan binding number, and its attributes
    // refer back to it by the same slot.
    for (std::uint32_t slot = 0; slot < d.vertex.buffers.size(); ++slot) {
        const auto& buffer = d.vertex.buffers[slot];
        // A stride of 0 passes this test; Vulkan then reads the same element for each vertex or
        // instance.
        if (buffer.array_stride > core->limits.max_vertex_buffer_array_stride ||
            buffer.array_stride % 4 != 0) {
            return fault(fmt::format("vertex buffer {}: stride {} is not a multiple of 4 up to {}",
                                     slot, buffer.array_stride,
                                     core->limits.max_vertex_buffer_array_stride));
        }
        bindings.push_back({slot, static_cast<std::uint32_t>(buffer.array_stride),
                            buffer.step_mode == VertexStepMode::instance
                                ? VK_VERTEX_INPUT_RATE_INSTANCE
                                : VK_VERTEX_INPUT_RATE_VERTEX});
        for (const auto& attribute : buffer.attributes) {
            std::uint32_t size = 0;
            const VkFormat format = vertex_format(attribute.format, size);
            if (format == VK_FORMAT_UNDEFINED) return fault("a vertex attribute has no format");
            // The range test has to come first, as it guards the index into locations.
            if (attribute.shader_location >= locations.size() ||
                locations[attribute.shader_location]) {
                return fault(fmt::format("vertex location {} is out of range or used twice",
                                         attribute.shader_location));
            }
            locations[attribute.shader_location] = true;
            // The end of the attribute counts, not just its start. With a stride of 16, a
            // float32x3 at offset 4 ends at 16 and fits, while at offset 8 it would end at 20 and
            // is refused. A stride of 0 sets no upper bound, because elements then do not follow
            // one another.
            if (attribute.offset % 4 != 0 ||
                (buffer.array_stride != 0 && attribute.offset + size > buffer.array_stride)) {
                return fault(fmt::format("vertex location {}: offset {} does not fit the stride",
                                         attribute.shader_location, attribute.offset));
            }
            attributes.push_back({attribute.shader_location, slot, format,
                                  static_cast<std::uint32_t>(attribute.offset)});
        }
    }
    // The strip index format turns on primitive restart further down, so it is refused here for
    // topologies without strips.
    if (d.primitive.strip_index_format != IndexFormat::undefined &&
        d.primitive.topology != PrimitiveTopology::triangle_strip &&
        d.primitive.topology != PrimitiveTopology::line_strip) {
        return fault("a strip index format needs a strip topology");
    }
    const std::uint32_t samples = d.multisample.count;
    if (samples != 1 && samples != 4) return fault("sample count must be 1 or 4");
    // One of the two aspects is enough, so formats with only depth or only stencil are accepted.
    if (d.depth_stencil && !has_depth_aspect(d.depth_stencil->format) &&
        !has_stencil_aspect(d.depth_stencil->format)) {
        return fault("the depth-stencil format has no depth or stencil");
    }

    // Layout: given or derived.
    auto state = std::make_shared<RenderPipelineState>();
    state->core = core;
    if (d.layout) {
        // A layout that was given but is empty is an error; it does not fall back to deriving one.
        if (!*d.layout || d.layout->state_->core != core)
            return fault("the layout is of another device");
        state->layout = d.layout->state_;
    } else {
        // The raw pointers are used only within this block, while the descriptor keeps the module
        // states alive.
        std::vector<std::pair<const detail::ShaderModuleState*, ShaderStages>> stages{
            {d.vertex.module.state_.get(), ShaderStages::vertex}};
        if (d.fragment)
            stages.emplace_back(d.fragment->module.state_.get(), ShaderStages::fragment);
        auto groups = derive_layouts(core, stages, d.label);
        // Errors from making the layouts are passed on unchanged, without the prefix that fault
        // adds.
        if (!groups) return groups.error();
        auto layout = detail::make_pipeline_layout(core, std::move(groups.value()), d.label);
        if (!layout) return layout.error();
        state->layout = std::move(layout.value());
    }
    // The shaders' bindings must be in the layout with the same kind.
    for (const auto* module :
         {d.vertex.module.state_.get(), d.fragment ? d.fragment->module.state_.get() : nullptr}) {
        // The second element is null when there is no fragment stage.
        if (!module) continue;
        // Runs for derived layouts as well as given ones, since two stages may declare one binding
        // number with different kinds and the merged entry can hold only one outcome.
        for (const auto& binding : module->bindings) {
            const auto& groups = state->layout->groups;
            // The set is tested against the group count before it is used as an index, so a shader
            // using group 3 with a two-group layout is reported instead of reading past the end.
            const bool present =
                binding.set < groups.size() &&
                std::any_of(groups[binding.set]->entries.begin(),
                            groups[binding.set]->entries.end(), [&](const BindGroupLayoutEntry& e) {
                                // Whether a buffer takes a dynamic offset is decided by the layout
                                // and is not visible in the shader. The dynamic types are reduced
                                // to their plain ones first, so a dynamic uniform buffer satisfies
                                // a shader that declares a uniform buffer.
                                const auto type = detail::descriptor_type(e);
                                const auto base =
                                    type == VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                                        ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER
                                    : type == VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC
                                        ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER
                                        : type;
                                return e.binding == binding.binding && base == binding.type;
                            });
            if (!present) {
                return fault(fmt::format("the shader's binding {} of group {} is not in the layout",
                                         binding.binding, binding.set));
            }
        }
    }

    if (d.fragment) {
        for (const auto& target : d.fragment->targets) {
            // Refuses formats this device has no Vulkan equivalent for and those with a depth or
            // stencil aspect. An undefined target is not accepted as a gap.
            if (detail::to_vk(*core, target.format) == VK_FORMAT_UNDEFINED ||
                has_depth_aspect(target.format) || has_stencil_aspect(target.format)) {
                return fault(fmt::format("colour target format {} cannot be drawn into",
                                         to_string(target.format)));
            }
            // The order follows the targets, so the index here is also the attachment number and
            // the fragment shader's output location.
            state->color_formats.push_back(target.format);
        }
    }
    state->depth_format = d.depth_stencil ? d.depth_stencil->format : TextureFormat::undefined;
    state->samples = samples;
    state->vertex_buffers = d.vertex.buffers;

    // Everything the driver needs, kept by value for later variants.
    struct Build {
        std::shared_ptr<detail::DeviceCore> core;
        // Shared ownership keeps the shader modules alive after the caller has dropped its own
        // handles, since a variant may be built much later.
        std::shared_ptr<detail::ShaderModuleState> vertex_module, fragment_module;
        // Owned copies, because the driver is handed pointers to these characters at each build.
        std::string vertex_entry, fragment_entry;
        std::vector<VkVertexInputBindingDescription> bindings;
        std::vector<VkVertexInputAttributeDescription> attributes;
        // One entry per colour target, including those that do not blend.
        std::vector<VkPipelineColorBlendAttachmentState> blends;
        VkPipelineInputAssemblyStateCreateInfo assembly{};
        VkPipelineRasterizationStateCreateInfo raster{};
        VkPipelineMultisampleStateCreateInfo multisample{};
        VkPipelineDepthStencilStateCreateInfo depth{};
        bool has_depth = false;
        // Kept as a member since Vulkan takes the sample mask by pointer. One 32-bit word covers
        // the sample counts allowed here.
        VkSampleMask mask = 0;
        // A plain handle that this struct does not own; the pipeline state keeps the layout alive
        // through its own layout member.
        VkPipelineLayout layout = VK_NULL_HANDLE;
        std::string label;
    };
    // Held by a shared pointer so that the function stored in the state can be copied cheaply and
    // the addresses given to the driver stay put. It does not refer back to the pipeline state,
    // which would keep that state alive forever.
    auto build = std::make_shared<Build>();
    build->core = core;
    build->vertex_module = d.vertex.module.state_;
    build->vertex_entry = *vertex_entry;
    if (d.fragment) {
        build->fragment_module = d.fragment->module.state_;
        build->fragment_entry = *fragment_entry;
        for (const auto& target : d.fragment->targets) {
            VkPipelineColorBlendAttachmentState blend{};
            // The cast relies on the write mask using the same bit values as Vulkan's colour
            // components.
            blend.colorWriteMask = static_cast<VkColorComponentFlags>(target.write_mask);
            // Without a blend state, the zeroed struct leaves blending off and the shader's output
            // is written directly, still subject to the write mask.
            if (target.blend) {
                blend.blendEnable = VK_TRUE;
                blend.srcColorBlendFactor = to_vk(target.blend->color.src_factor);
                blend.dstColorBlendFactor = to_vk(target.blend->color.dst_factor);
                blend.colorBlendOp = to_vk(target.blend->color.operation);
                blend.srcAlphaBlendFactor = to_vk(target.blend->alpha.src_factor);
                blend.dstAlphaBlendFactor = to_vk(target.blend->alpha.dst_factor);
                blend.alphaBlendOp = to_vk(target.blend->alpha.operation);
            }
            build->blends.push_back(blend);
        }
    }
    build->bindings = bindings;
    build->attributes = attributes;
    build->assembly = {VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO};
    switch (d.primitive.topology) {
        case PrimitiveTopology::triangle_strip:
            build->assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_STRIP;
            break;
        case PrimitiveTopology::line_list:
            build->assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
            break;
        case PrimitiveTopology::line_strip:
            build->assembly.topology = VK_PRIMITIVE_TOPOLOGY_LINE_STRIP;
            break;
        case PrimitiveTopology::point_list:
            build->assembly.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
            break;
        default:
            build->assembly.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
            break;
    }
    // Restart is needed only for indexed strips, where a special index value begins a new strip.
    // The check above guarantees that a strip topology is in use when this is true.
    build->assembly.primitiveRestartEnable =
        d.primitive.strip_index_format != IndexFormat::undefined;
    build->raster = {VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO};
    // Enabling depth clamp without the device feature is invalid, so the request is dropped when
    // the feature is missing. Polygon modes are handled differently: an unsupported one is an
    // error.
    build->raster.depthClampEnable =
        d.primitive.unclipped_depth && core->adapter->vk_features.depthClamp;
    build->raster.polygonMode = d.primitive.polygon_mode == PolygonMode::line ? VK_POLYGON_MODE_LINE
                                : d.primitive.polygon_mode == PolygonMode::point
                                    ? VK_POLYGON_MODE_POINT
                                    : VK_POLYGON_MODE_FILL;
    if (build->raster.polygonMode != VK_POLYGON_MODE_FILL &&
        !core->adapter->vk_features.fillModeNonSolid) {
        return fault("line and point polygon modes are not supported");
    }
    build->raster.cullMode = d.primitive.cull_mode == CullMode::front  ? VK_CULL_MODE_FRONT_BIT
                             : d.primitive.cull_mode == CullMode::back ? VK_CULL_MODE_BACK_BIT
                                                                       : VK_CULL_MODE_NONE;
    // The flipped viewport keeps WebGPU's winding.
    build->raster.frontFace = d.primitive.front_face == FrontFace::cw
                                  ? VK_FRONT_FACE_CLOCKWISE
                                  : VK_FRONT_FACE_COUNTER_CLOCKWISE;
    // Must be set explicitly, since the zeroed value is not a valid width and widths other than 1
    // need a device feature.
    build->raster.lineWidth = 1.0f;
    build->mask = d.multisample.mask;
    build->multisample = {VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO};
    // Vulkan's sample count flags have the value of the count itself, so 1 and 4 can be cast
    // directly.
    build->multisample.rasterizationSamples = static_cast<VkSampleCountFlagBits>(samples);
    build->multisample.alphaToCoverageEnable = d.multisample.alpha_to_coverage_enabled;
    if (d.depth_stencil) {
        const auto& ds = *d.depth_stencil;
        build->has_depth = true;
        build->depth = {VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO};
        // Tests follow the aspects the format really has, so a stencil-only format gets no depth
        // test or depth writes even if the descriptor asks for writes.
        build->depth.depthTestEnable = has_depth_aspect(ds.format);
        build->depth.depthWriteEnable = ds.depth_write_enabled && has_depth_aspect(ds.format);
        build->depth.depthCompareOp = detail::to_vk(ds.depth_compare);
        build->depth.stencilTestEnable = has_stencil_aspect(ds.format);
        // Both faces share one pair of masks; only their operations and comparison can differ.
        build->depth.front = to_vk(ds.stencil_front, ds.stencil_read_mask, ds.stencil_write_mask);
        build->depth.back = to_vk(ds.stencil_back, ds.stencil_read_mask, ds.stencil_write_mask);
        // Bias is switched on by a constant or a slope. A clamp on its own leaves it off, as there
        // would be nothing to limit.
        build->raster.depthBiasEnable = ds.bias.constant != 0 || ds.bias.slope_scale != 0;
        build->raster.depthBiasConstantFactor = static_cast<float>(ds.bias.constant);
        build->raster.depthBiasSlopeFactor = ds.bias.slope_scale;
        build->raster.depthBiasClamp = ds.bias.clamp;
    }
    build->layout = state->layout->layout;
    build->label = d.label;
    // Makes one pipeline for the given render pass, reading only what Build holds, so it works
    // after the descriptor is gone. pipeline_variant calls it with the pipeline's mutex held and
    // stores the result. The structs below live on the stack, which is enough because the driver
    // reads them during the create call.
    state->build = [build](VkRenderPass pass) -> VkPipeline {
        auto& b = *build;
        VkPipelineShaderStageCreateInfo stages[2]{};
        stages[0] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
        stages[0].stage = VK_SHADER_STAGE_VERTEX_BIT;
        stages[0].module = b.vertex_module->module;
        stages[0].pName = b.vertex_entry.c_str();
        if (b.fragment_module) {
            stages[1] = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
            stages[1].stage = VK_SHADER_STAGE_FRAGMENT_BIT;
            stages[1].module = b.fragment_module->module;
            stages[1].pName = b.fragment_entry.c_str();
        }
        VkPipelineVertexInputStateCreateInfo input{
            VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO};
        input.vertexBindingDescriptionCount = static_cast<std::uint32_t>(b.bindings.size());
        input.pVertexBindingDescriptions = b.bindings.data();
        input.vertexAttributeDescriptionCount = static_cast<std::uint32_t>(b.attributes.size());
        input.pVertexAttributeDescriptions = b.attributes.data();
        VkPipelineViewportStateCreateInfo viewport{
            VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO};
        // Only the counts are given. The viewport and scissor values are dynamic, so their
        // pointers may stay null.
        viewport.viewportCount = 1;
        viewport.scissorCount = 1;
        // A local copy receives the mask pointer, which leaves the shared Build unchanged from one
        // variant to the next.
        VkPipelineMultisampleStateCreateInfo multisample = b.multisample;
        multisample.pSampleMask = &b.mask;
        VkPipelineColorBlendStateCreateInfo blend{
            VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO};
        // Must equal the number of colour attachments in the subpass, so the attachments passed to
        // pipeline_variant need one colour per fragment target.
        blend.attachmentCount = static_cast<std::uint32_t>(b.blends.size());
        blend.pAttachments = b.blends.data();
        // These values are left out of the pipeline, so changing them needs no new variant. In
        // return, the command buffer has to set the ones a draw depends on before that draw.
        const VkDynamicState dynamic_states[] = {
            VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR, VK_DYNAMIC_STATE_BLEND_CONSTANTS,
            VK_DYNAMIC_STATE_STENCIL_REFERENCE};
        VkPipelineDynamicStateCreateInfo dynamic{
            VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO};
        dynamic.dynamicStateCount = 4;
        dynamic.pDynamicStates = dynamic_states;
        VkGraphicsPipelineCreateInfo info{VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO};
        // With a count of 1 the zeroed second stage is not read.
        info.stageCount = b.fragment_module ? 2 : 1;
        info.pStages = stages;
        info.pVertexInputState = &input;
        info.pInputAssemblyState = &b.assembly;
        info.pViewportState = &viewport;
        info.pRasterizationState = &b.raster;
        info.pMultisampleState = &multisample;
        // A null state is right only for a subpass without a depth attachment, which is the case
        // when the descriptor has no depth-stencil part.
        info.pDepthStencilState = b.has_depth ? &b.depth : nullptr;
        info.pColorBlendState = &blend;
        info.pDynamicState = &dynamic;
        info.layout = b.layout;
        info.renderPass = pass;
        VkPipeline pipeline = VK_NULL_HANDLE;
        const VkResult result = b.core->check(b.core->vk.vkCreateGraphicsPipelines(
            b.core->device, VK_NULL_HANDLE, 1, &info, nullptr, &pipeline));
        // The failure is reported here, and the null handle tells pipeline_variant not to store
        // anything.
        if (result != VK_SUCCESS) {
            detail::driver_error("vkCreateGraphicsPipelines", result);
            return VK_NULL_HANDLE;
        }
        b.core->set_label(VK_OBJECT_TYPE_PIPELINE, reinterpret_cast<std::uint64_t>(pipeline),
                          b.label);
        return pipeline;
    };

    // The variant for the usual pass: resolving when multisampled.
    PassAttachments usual;
    // Only the format, sample count and resolve flag are filled in, as the compatibility key needs
    // no more. A target with 4 samples is assumed to resolve; a pass that keeps its samples
    // unresolved has another key, and its variant is built when first requested.
    for (TextureFormat format : state->color_formats) {
        usual.colors.push_back({detail::to_vk(*core, format), samples, samples > 1});
    }
    if (d.depth_stencil) {
        usual.depth_format = detail::to_vk(*core, d.depth_stencil->format);
        usual.depth_samples = samples;
    }
    // Building now makes a driver refusal show up at creation instead of at the first draw, and a
    // pass of the usual shape finds its variant ready. On failure the state is dropped here with
    // whatever it holds.
    if (!detail::pipeline_variant(*state, usual)) {
        return Error{ErrorKind::internal, fmt::format("create_render_pipeline '{}': the driver "
                                                      "refused the pipeline",
                                                      d.label)};
    }
    RenderPipeline pipeline;
    pipeline.state_ = std::move(state);
    return pipeline;
}

// Hands out the layout the pipeline was made with, given or derived. For derived layouts this is
// how a caller gets something to create matching bind groups from. A set number skipped by the
// shaders still has a valid index and returns an empty layout.
Result<BindGroupLayout> RenderPipeline::get_bind_group_layout(std::uint32_t index) const {
    const auto& groups = state_->layout->groups;
    if (index >= groups.size()) {
        return invalid(fmt::format("get_bind_group_layout: the pipeline has no group {}", index));
    }
    BindGroupLayout layout;
    // The returned object shares the group's state, so it remains usable after the pipeline itself
    // is released.
    layout.state_ = groups[index];
    return layout;
}

}  // namespace kavrel::gpu
