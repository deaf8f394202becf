// Bind group layouts, bind groups and pipeline layouts.

#include <algorithm>
#include <map>

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::BindGroupLayoutState;
using detail::BindGroupState;
using detail::invalid;
using detail::PipelineLayoutState;

namespace detail {

// Turns binding descriptors into Vulkan objects, each held by a shared state whose destructor
// releases its handle. A bind group layout keeps its entries, and both pipeline layouts and bind
// groups are built on it: create_bind_group looks up every supplied resource in those entries and
// derives its descriptor type with the same function that built the layout, so layout, pool and
// writes agree. States hold references to what they were made from, which keeps the layouts and
// bound resources alive as long as they are needed. The Device methods first hand the whole call
// to `other` when that is set.
BindGroupLayoutState::~BindGroupLayoutState() {
    if (layout) core->vk.vkDestroyDescriptorSetLayout(core->device, layout, nullptr);
}

// Destroying the pool also frees the set allocated from it, so the set needs no call of its own.
// The body runs before the members are released, so the references in `resources` still hold while
// the pool goes. The test covers a group given up in create_bind_group before its pool was made.
BindGroupState::~BindGroupState() {
    if (pool) core->vk.vkDestroyDescriptorPool(core->device, pool, nullptr);
}

PipelineLayoutState::~PipelineLayoutState() {
    if (layout) core->vk.vkDestroyPipelineLayout(core->device, layout, nullptr);
}

// The descriptor type of a layout entry; VK_DESCRIPTOR_TYPE_MAX_ENUM when none or several kinds
// are set.
VkDescriptorType descriptor_type(const BindGroupLayoutEntry& entry) {
    // Each kind that is set overwrites `type` and raises the count, and the type is trusted at the
    // end just for a count of 1. An entry with both a sampler and a texture therefore counts 2 and
    // yields the MAX_ENUM marker, as does an entry with nothing set.
    int kinds = 0;
    VkDescriptorType type = VK_DESCRIPTOR_TYPE_MAX_ENUM;
    if (entry.buffer.type != BufferBindingType::undefined) {
        ++kinds;
        // Any defined buffer type other than uniform maps to a storage descriptor.
        const bool uniform = entry.buffer.type == BufferBindingType::uniform;
        type =
            entry.buffer.has_dynamic_offset
                ? (uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC
                           : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER_DYNAMIC)
                : (uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER);
    }
    if (entry.sampler.type != SamplerBindingType::undefined) {
        ++kinds;
        type = VK_DESCRIPTOR_TYPE_SAMPLER;
    }
    if (entry.texture.sample_type != TextureSampleType::undefined) {
        ++kinds;
        type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
    }
    if (entry.storage_texture.access != StorageTextureAccess::undefined) {
        ++kinds;
        type = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    }
    return kinds == 1 ? type : VK_DESCRIPTOR_TYPE_MAX_ENUM;
}

// Validates the entries one by one and creates the Vulkan layout once they have all passed, so a
// fault leaves no driver object behind.
Result<std::shared_ptr<BindGroupLayoutState>> make_bind_group_layout(
    const std::shared_ptr<DeviceCore>& core, const BindGroupLayoutDescriptor& descriptor) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_bind_group_layout '{}': {}", descriptor.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // Works on a copy, since the descriptor is const and sorting reorders the entries. Sorting
    // brings equal binding numbers together, so comparing neighbours is enough to find a
    // duplicate: 3, 0, 3 becomes 0, 3, 3.
    auto entries = descriptor.entries;
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.binding < b.binding; });
    std::vector<VkDescriptorSetLayoutBinding> bindings;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        if (i > 0 && entries[i - 1].binding == entry.binding) {
            return fault(fmt::format("binding {} appears twice", entry.binding));
        }
        // The limit is exclusive: with a limit of 1000, the highest binding number is 999.
        if (entry.binding >= core->limits.max_bindings_per_bind_group) {
            return fault(fmt::format("binding {} exceeds the limit", entry.binding));
        }
        const VkDescriptorType type = descriptor_type(entry);
        if (type == VK_DESCRIPTOR_TYPE_MAX_ENUM) {
            return fault(
                fmt::format("binding {} must set exactly one resource kind", entry.binding));
        }
        VkShaderStageFlags stages = 0;
        if (any(entry.visibility & ShaderStages::vertex)) stages |= VK_SHADER_STAGE_VERTEX_BIT;
        if (any(entry.visibility & ShaderStages::fragment)) stages |= VK_SHADER_STAGE_FRAGMENT_BIT;
        if (any(entry.visibility & ShaderStages::compute)) stages |= VK_SHADER_STAGE_COMPUTE_BIT;
        // Each binding holds one descriptor, not an array, and has no immutable samplers.
        bindings.push_back({entry.binding, type, 1, stages, nullptr});
    }
    auto state = std::make_shared<BindGroupLayoutState>();
    state->core = core;
    // The sorted entries are kept because create_bind_group later matches resources against them
    // and reads their types and limits.
    state->entries = entries;
    VkDescriptorSetLayoutCreateInfo info{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
    info.bindingCount = static_cast<std::uint32_t>(bindings.size());
    info.pBindings = bindings.data();
    const VkResult result = core->check(
        core->vk.vkCreateDescriptorSetLayout(core->device, &info, nullptr, &state->layout));
    if (result != VK_SUCCESS) return driver_error("vkCreateDescriptorSetLayout", result);
    core->set_label(VK_OBJECT_TYPE_DESCRIPTOR_SET_LAYOUT,
                    reinterpret_cast<std::uint64_t>(state->layout), descriptor.label);
    return state;
}

// The position in `groups` is the set number shaders use, so the order must be kept from the
// descriptor through to `pSetLayouts`.
Result<std::shared_ptr<PipelineLayoutState>> make_pipeline_layout(
    const std::shared_ptr<DeviceCore>& core,
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups, const std::string& label) {
    if (groups.size() > core->limits.max_bind_groups) {
        return invalid(fmt::format("create_pipeline_layout '{}': {} bind groups exceed the limit",
                                   label, groups.size()));
    }
    std::vector<VkDescriptorSetLayout> layouts;
    for (const auto& group : groups) {
        // A null entry comes from a BindGroupLayout that was never filled in. Handles of another
        // device may not be mixed in, so the layout's core must be this very one.
        if (!group || group->core != core) {
            return invalid(
                fmt::format("create_pipeline_layout '{}': a bind group layout is "
                            "missing or of another device",
                            label));
        }
        layouts.push_back(group->layout);
    }
    auto state = std::make_shared<PipelineLayoutState>();
    state->core = core;
    // Moved after the raw handles have been collected above. Holding the states keeps the group
    // layouts alive alongside the pipeline layout.
    state->groups = std::move(groups);
    VkPipelineLayoutCreateInfo info{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
    info.setLayoutCount = static_cast<std::uint32_t>(layouts.size());
    info.pSetLayouts = layouts.data();
    const VkResult result =
        core->check(core->vk.vkCreatePipelineLayout(core->device, &info, nullptr, &state->layout));
    if (result != VK_SUCCESS) return driver_error("vkCreatePipelineLayout", result);
    core->set_label(VK_OBJECT_TYPE_PIPELINE_LAYOUT, reinterpret_cast<std::uint64_t>(state->layout),
                    label);
    return state;
}

}  // namespace detail

Result<BindGroupLayout> Device::create_bind_group_layout(
    const BindGroupLayoutDescriptor& descriptor) const {
    // When `other` is set it takes over the call with the descriptor unchanged, and `core` is not
    // touched here.
    if (state_->other) return state_->other->create_bind_group_layout(descriptor);
    auto state = detail::make_bind_group_layout(state_->core, descriptor);
    if (!state) return state.error();
    BindGroupLayout layout;
    layout.state_ = std::move(state.value());
    return layout;
}

Result<PipelineLayout> Device::create_pipeline_layout(
    const PipelineLayoutDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_pipeline_layout(descriptor);
    std::vector<std::shared_ptr<BindGroupLayoutState>> groups;
    // Passes the states on without testing them, empty ones included; make_pipeline_layout refuses
    // a null one.
    for (const auto& group : descriptor.bind_group_layouts) groups.push_back(group.state_);
    auto state = detail::make_pipeline_layout(state_->core, std::move(groups), descriptor.label);
    if (!state) return state.error();
    PipelineLayout layout;
    layout.state_ = std::move(state.value());
    return layout;
}

// Checks every entry against the layout while collecting the descriptor writes, then creates the
// pool, allocates the set from it and fills it in one update. The Vulkan calls come after the last
// check, so a faulty entry costs no driver object.
Result<BindGroup> Device::create_bind_group(const BindGroupDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_bind_group(descriptor);
    auto& core = state_->core;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_bind_group '{}': {}", descriptor.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // The empty layout is tested first, because the second half reads through its state.
    if (!descriptor.layout || descriptor.layout.state_->core != core) {
        return fault("the layout is missing or of another device");
    }
    const auto& layout = *descriptor.layout.state_;
    if (descriptor.entries.size() != layout.entries.size()) {
        return fault(fmt::format("{} entries for a layout of {}", descriptor.entries.size(),
                                 layout.entries.size()));
    }
    auto state = std::make_shared<BindGroupState>();
    state->core = core;
    // Shares ownership of the layout, so it stays alive even if the caller drops its own handle.
    state->layout = descriptor.layout.state_;

    // The pool is sized for exactly one set of this layout. Two uniform buffers and a sampler give
    // the sizes {UNIFORM_BUFFER, 2} and {SAMPLER, 1}. Dynamic buffers have descriptor types of
    // their own and are counted apart.
    std::map<VkDescriptorType, std::uint32_t> counts;
    for (const auto& entry : layout.entries) ++counts[detail::descriptor_type(entry)];
    std::vector<VkDescriptorPoolSize> sizes;
    for (const auto& [type, count] : counts) sizes.push_back({type, count});
    VkDescriptorPoolCreateInfo pool_info{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
    pool_info.maxSets = 1;
    pool_info.poolSizeCount = static_cast<std::uint32_t>(sizes.size());
    pool_info.pPoolSizes = sizes.data();

    // Both arrays get their full length up front because the writes store pointers into them;
    // growing them in the loop could move the elements and leave those pointers dangling. Slot i
    // belongs to entry i, and the slot in the array of the other kind stays unused.
    std::vector<VkDescriptorBufferInfo> buffers(descriptor.entries.size());
    std::vector<VkDescriptorImageInfo> images(descriptor.entries.size());
    std::vector<VkWriteDescriptorSet> writes;
    for (std::size_t i = 0; i < descriptor.entries.size(); ++i) {
        const auto& entry = descriptor.entries[i];
        // Looked up by binding number, so the caller may list its entries in a different order
        // from the layout.
        const auto layout_entry =
            std::find_if(layout.entries.begin(), layout.entries.end(),
                         [&](const auto& e) { return e.binding == entry.binding; });
        if (layout_entry == layout.entries.end()) {
            return fault(fmt::format("binding {} is not in the layout", entry.binding));
        }
        const VkDescriptorType type = detail::descriptor_type(*layout_entry);
        VkWriteDescriptorSet write{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        write.dstBinding = entry.binding;
        write.descriptorCount = 1;
        write.descriptorType = type;
        // What the layout declares decides which resource is read from the entry. Something set in
        // one of the entry's other fields is ignored.
        if (layout_entry->buffer.type != BufferBindingType::undefined) {
            if (!entry.buffer || entry.buffer.state_->core != core) {
                return fault(
                    fmt::format("binding {} needs a buffer of this device", entry.binding));
            }
            const auto& buffer = *entry.buffer.state_;
            const bool uniform = layout_entry->buffer.type == BufferBindingType::uniform;
            if (!any(buffer.usage & (uniform ? BufferUsage::uniform : BufferUsage::storage))) {
                return fault(fmt::format("binding {}: buffer '{}' lacks the {} usage",
                                         entry.binding, buffer.label,
                                         uniform ? "uniform" : "storage"));
            }
            const std::uint64_t alignment = uniform
                                                ? core->limits.min_uniform_buffer_offset_alignment
                                                : core->limits.min_storage_buffer_offset_alignment;
            // The range test keeps `buffer.size - entry.offset` below from wrapping. An offset
            // equal to the buffer's size gets past it, but then leaves no bytes and is refused by
            // the size test.
            if (entry.offset % alignment != 0 || entry.offset > buffer.size) {
                return fault(fmt::format("binding {}: offset {} is misaligned or out of range",
                                         entry.binding, entry.offset));
            }
            // With whole_size the binding runs to the end of the buffer: 1024 bytes at offset 768
            // leave 256. The limits below apply to this resolved size, so a large buffer can fail
            // with whole_size although a smaller explicit range would pass.
            const std::uint64_t size =
                entry.size == whole_size ? buffer.size - entry.offset : entry.size;
            if (size == 0 || size > buffer.size - entry.offset) {
                return fault(
                    fmt::format("binding {}: range {}+{} is outside buffer '{}' of {} bytes",
                                entry.binding, entry.offset, size, buffer.label, buffer.size));
            }
            const std::uint64_t most = uniform ? core->limits.max_uniform_buffer_binding_size
                                               : core->limits.max_storage_buffer_binding_size;
            // A min_binding_size of 0 sets no lower bound of its own, as empty ranges have already
            // been refused.
            if (size > most || size < layout_entry->buffer.min_binding_size) {
                return fault(fmt::format("binding {}: size {} is outside {}..{}", entry.binding,
                                         size, layout_entry->buffer.min_binding_size, most));
            }
            buffers[i] = {buffer.buffer, entry.offset, size};
            write.pBufferInfo = &buffers[i];
            // The group shares ownership of each resource it binds, since the descriptor set holds
            // raw handles and would not keep them alive.
            state->resources.push_back(entry.buffer.state_);
            if (layout_entry->buffer.has_dynamic_offset) ++state->dynamic_count;
        } else if (layout_entry->sampler.type != SamplerBindingType::undefined) {
            if (!entry.sampler || entry.sampler.state_->core != core) {
                return fault(
                    fmt::format("binding {} needs a sampler of this device", entry.binding));
            }
            // A comparison sampler must meet a comparison slot and no other. Filtering is judged
            // one way: a non_filtering slot refuses a filtering sampler, but a filtering slot
            // accepts a sampler that does not filter.
            const bool comparison = layout_entry->sampler.type == SamplerBindingType::comparison;
            if (comparison != entry.sampler.state_->comparison ||
                (layout_entry->sampler.type == SamplerBindingType::non_filtering &&
                 entry.sampler.state_->filtering)) {
                return fault(
                    fmt::format("binding {}: the sampler's kind does not match", entry.binding));
            }
            images[i].sampler = entry.sampler.state_->sampler;
            write.pImageInfo = &images[i];
            state->resources.push_back(entry.sampler.state_);
        } else {
            // What remains is a sampled or a storage texture, because make_bind_group_layout
            // admits just entries with exactly one kind. The device is found through the view's
            // texture.
            if (!entry.texture_view || entry.texture_view.state_->texture->core != core) {
                return fault(
                    fmt::format("binding {} needs a texture view of this device", entry.binding));
            }
            const auto& view = *entry.texture_view.state_;
            const auto& texture = view.texture->descriptor;
            const bool storage = type == VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
            if (!any(texture.usage &
                     (storage ? TextureUsage::storage_binding : TextureUsage::texture_binding))) {
                return fault(fmt::format("binding {}: texture '{}' lacks the {} usage",
                                         entry.binding, texture.label,
                                         storage ? "storage_binding" : "texture_binding"));
            }
            // Must agree in both directions: a multisampled slot refuses a single-sample texture
            // and the reverse. Storage entries have no such setting and skip the test.
            if (!storage && layout_entry->texture.multisampled != (texture.sample_count > 1)) {
                return fault(
                    fmt::format("binding {}: multisampling does not match", entry.binding));
            }
            const auto wanted = storage ? layout_entry->storage_texture.view_dimension
                                        : layout_entry->texture.view_dimension;
            // An undefined dimension in the layout accepts a view of any dimension.
            if (wanted != TextureViewDimension::undefined && wanted != view.dimension) {
                return fault(
                    fmt::format("binding {}: the view's dimension does not match", entry.binding));
            }
            images[i].imageView = view.view;
            // Vulkan requires the image to be in the layout named here when the set is used, so
            // code that moves these images between layouts has to bring them to GENERAL before
            // such a use.
            images[i].imageLayout = VK_IMAGE_LAYOUT_GENERAL;
            write.pImageInfo = &images[i];
            state->resources.push_back(entry.texture_view.state_);
        }
        writes.push_back(write);
    }
    // `pool_info` points into `sizes` and the writes point into `buffers` and `images`, so these
    // locals must live until the calls below have returned.
    VkResult result = core->check(
        core->vk.vkCreateDescriptorPool(core->device, &pool_info, nullptr, &state->pool));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateDescriptorPool", result);
    VkDescriptorSetAllocateInfo allocate{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
    allocate.descriptorPool = state->pool;
    allocate.descriptorSetCount = 1;
    allocate.pSetLayouts = &layout.layout;
    result = core->check(core->vk.vkAllocateDescriptorSets(core->device, &allocate, &state->set));
    // On this path the pool already exists; it is released by the destructor when `state` goes out
    // of scope.
    if (result != VK_SUCCESS) return detail::driver_error("vkAllocateDescriptorSets", result);
    // The set did not exist while the writes were collected, so its handle is filled in here,
    // before the update reads it.
    for (auto& write : writes) write.dstSet = state->set;
    core->vk.vkUpdateDescriptorSets(core->device, static_cast<std::uint32_t>(writes.size()),
                                    writes.data(), 0, nullptr);
    core->set_label(VK_OBJECT_TYPE_DESCRIPTOR_SET, reinterpret_cast<std::uint64_t>(state->set),
                    descriptor.label);
    BindGroup group;
    group.state_ = std::move(state);
    return group;
}

}  // namespace kavrel::gpu
