// Direct3D 12 bind group layouts, bind groups (ranges of the device's shader-visible descriptor
// heaps) and pipeline layouts (root signatures of descriptor tables).

#include <algorithm>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// The kind of descriptor an entry takes; none when no or several kinds are set.
std::optional<D3D12_DESCRIPTOR_RANGE_TYPE> range_type(const BindGroupLayoutEntry& entry) {
    // Each resource kind that is set raises kinds and overwrites type, so type can only be relied
    // on when the count ends at exactly 1. An entry with both a buffer and a sampler counts 2 and
    // yields none, just as an empty entry does with 0.
    int kinds = 0;
    D3D12_DESCRIPTOR_RANGE_TYPE type = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    if (entry.buffer.type != BufferBindingType::undefined) {
        ++kinds;
        // Any buffer type but uniform becomes a UAV range. create_bind_group relies on this split
        // when it chooses between a constant buffer view and a raw unordered access view.
        type = entry.buffer.type == BufferBindingType::uniform ? D3D12_DESCRIPTOR_RANGE_TYPE_CBV
                                                               : D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    }
    if (entry.sampler.type != SamplerBindingType::undefined) {
        ++kinds;
        type = D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
    }
    if (entry.texture.sample_type != TextureSampleType::undefined) {
        ++kinds;
        type = D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
    if (entry.storage_texture.access != StorageTextureAccess::undefined) {
        ++kinds;
        type = D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
    }
    if (kinds != 1) return std::nullopt;
    return type;
}

// Gets the back end's object out of a public handle, or null when the handle or its other pointer
// is empty. The cast is not checked at run time: Impl must be the type that the matching create
// method stored in other. Callers still have to compare core, because a handle of another device
// passes here.
template <typename Impl, typename Handle>
std::shared_ptr<Impl> impl_of(const Handle& handle) {
    if (!handle || !handle.state_->other) return nullptr;
    return std::static_pointer_cast<Impl>(handle.state_->other);
}

}  // namespace

// Sorts and checks the entries, then gives each one a slot in one of two tables, views or
// samplers. slots runs parallel to the sorted entries. create_bind_group uses the same index for
// both lists, and create_pipeline_layout derives register numbers from this order, so neither list
// may be reordered alone.
Result<gpu::BindGroupLayout> DeviceImpl::create_bind_group_layout(
    const BindGroupLayoutDescriptor& descriptor) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_bind_group_layout '{}': {}", descriptor.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    auto impl = std::make_shared<BindGroupLayoutImpl>();
    impl->core = core;
    impl->entries = descriptor.entries;
    std::sort(impl->entries.begin(), impl->entries.end(),
              [](const auto& a, const auto& b) { return a.binding < b.binding; });
    // Sorting has put equal binding numbers next to each other, so comparing with the previous
    // entry finds every duplicate.
    for (std::size_t i = 0; i < impl->entries.size(); ++i) {
        const auto& entry = impl->entries[i];
        if (i > 0 && impl->entries[i - 1].binding == entry.binding) {
            return fault(fmt::format("binding {} appears twice", entry.binding));
        }
        // The limit is a bound on the binding number, not on the number of entries: with a limit
        // of 1000, binding 999 passes and 1000 is refused.
        if (entry.binding >= core->limits.max_bindings_per_bind_group) {
            return fault(fmt::format("binding {} exceeds the limit", entry.binding));
        }
        const auto type = range_type(entry);
        if (!type) {
            return fault(
                fmt::format("binding {} must set exactly one resource kind", entry.binding));
        }
        if (entry.buffer.has_dynamic_offset) {
            return Error{ErrorKind::unsupported,
                         fmt::format("create_bind_group_layout '{}': dynamic offsets are not "
                                     "supported on Direct3D 12",
                                     descriptor.label)};
        }
        // Samplers count separately because Direct3D 12 keeps them in a heap of their own. For a
        // uniform buffer at binding 0, a sampler at 1 and a texture at 2, the view slots are 0 and
        // 1 and the sampler slot is 0. The final counts are the sizes create_bind_group allocates.
        const bool sampler = *type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
        impl->slots.push_back({*type, sampler ? impl->sampler_count++ : impl->view_count++});
    }
    auto state = std::make_shared<detail::BindGroupLayoutState>();
    // The entries must be copied before the next line moves impl away and leaves it null.
    state->entries = impl->entries;
    state->other = std::move(impl);
    gpu::BindGroupLayout layout;
    layout.state_ = std::move(state);
    return layout;
}

// Gives both descriptor ranges back to the device's heaps. It also runs when create_bind_group
// returns early with an error, so that method needs no cleanup of its own.
BindGroupImpl::~BindGroupImpl() {
    core->views.release(views);
    core->samplers.release(samplers);
}

// Allocates one range in each descriptor heap, checks every entry against its layout entry and
// writes the descriptor straight into its slot. A fault halfway leaves some descriptors written,
// but the group is never handed out and its ranges are released with impl.
Result<gpu::BindGroup> DeviceImpl::create_bind_group(const BindGroupDescriptor& descriptor) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_bind_group '{}': {}", descriptor.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    auto layout = impl_of<BindGroupLayoutImpl>(descriptor.layout);
    // The layout's slots refer to this device's heaps and limits, so a layout made by another
    // device is refused even if its entries are identical.
    if (!layout || layout->core != core) return fault("the layout is missing or of another device");
    if (descriptor.entries.size() != layout->entries.size()) {
        return fault(fmt::format("{} entries for a layout of {}", descriptor.entries.size(),
                                 layout->entries.size()));
    }
    auto impl = std::make_shared<BindGroupImpl>();
    impl->core = core;
    impl->layout = layout;
    // Both allocations are tried before either is tested, and whichever succeeded is stored in
    // impl first. If only one heap is full, the destructor then returns the range taken from the
    // other.
    const auto views = core->views.allocate(layout->view_count);
    const auto samplers = core->samplers.allocate(layout->sampler_count);
    if (views) impl->views = *views;
    if (samplers) impl->samplers = *samplers;
    if (!views || !samplers) {
        return Error{
            ErrorKind::out_of_memory,
            fmt::format("create_bind_group '{}': the descriptor heaps are full", descriptor.label)};
    }
    auto& device = *core->device.get();
    for (const auto& entry : descriptor.entries) {
        // Entries may come in any order; they are matched by binding number. The position found in
        // the sorted layout entries is also the index into slots.
        const auto at = std::find_if(layout->entries.begin(), layout->entries.end(),
                                     [&](const auto& e) { return e.binding == entry.binding; });
        if (at == layout->entries.end()) {
            return fault(fmt::format("binding {} is not in the layout", entry.binding));
        }
        const auto& layout_entry = *at;
        const SlotOf slot = layout->slots[static_cast<std::size_t>(at - layout->entries.begin())];
        if (layout_entry.buffer.type != BufferBindingType::undefined) {
            auto buffer = impl_of<BufferImpl>(entry.buffer);
            if (!buffer || buffer->core != core) {
                return fault(
                    fmt::format("binding {} needs a buffer of this device", entry.binding));
            }
            const bool uniform = layout_entry.buffer.type == BufferBindingType::uniform;
            if (!any(buffer->usage & (uniform ? BufferUsage::uniform : BufferUsage::storage))) {
                return fault(fmt::format("binding {}: buffer '{}' lacks the {} usage",
                                         entry.binding, buffer->label,
                                         uniform ? "uniform" : "storage"));
            }
            const std::uint64_t alignment = uniform
                                                ? core->limits.min_uniform_buffer_offset_alignment
                                                : core->limits.min_storage_buffer_offset_alignment;
            // Refusing offsets beyond the buffer here keeps the unsigned subtraction buffer->size
            // - entry.offset below from wrapping around.
            if (entry.offset % alignment != 0 || entry.offset > buffer->size) {
                return fault(fmt::format("binding {}: offset {} is misaligned or out of range",
                                         entry.binding, entry.offset));
            }
            // whole_size means the rest of the buffer: with 1024 bytes and offset 768 the binding
            // covers 256. At offset 1024 the rest is 0, which the next test refuses.
            const std::uint64_t size =
                entry.size == whole_size ? buffer->size - entry.offset : entry.size;
            // The size is compared with the space left rather than offset + size with the buffer's
            // size, since that sum could overflow for a huge size.
            if (size == 0 || size > buffer->size - entry.offset) {
                return fault(
                    fmt::format("binding {}: range {}+{} is outside buffer '{}' of {} bytes",
                                entry.binding, entry.offset, size, buffer->label, buffer->size));
            }
            const std::uint64_t most = uniform ? core->limits.max_uniform_buffer_binding_size
                                               : core->limits.max_storage_buffer_binding_size;
            if (size > most || size < layout_entry.buffer.min_binding_size) {
                return fault(fmt::format("binding {}: size {} is outside {}..{}", entry.binding,
                                         size, layout_entry.buffer.min_binding_size, most));
            }
            // Slots count from the start of the group's own range: if the range begins at
            // descriptor 40, slot 2 is written to descriptor 42 of the heap.
            const auto target = core->views.cpu(impl->views.offset + slot.slot);
            const D3D12_GPU_VIRTUAL_ADDRESS address =
                buffer->resource->GetGPUVirtualAddress() + entry.offset;
            if (uniform) {
                // A constant buffer view must have a size that is a multiple of 256, so 20 becomes
                // 256 and 300 becomes 512. create_buffer rounds the allocation up the same way, so
                // the last block of a buffer still lies inside the resource.
                const UINT rounded = static_cast<UINT>((size + 255) / 256 * 256);
                D3D12_CONSTANT_BUFFER_VIEW_DESC cbv{address, rounded};
                device.CreateConstantBufferView(&cbv, target);
            } else {
                // A raw view needs the typeless 32-bit format together with the RAW flag, and it
                // counts in elements of 4 bytes: offset 256 and size 64 become first element 64
                // and 16 elements. Unlike the constant buffer view, it names the resource, so the
                // offset goes into the description and not into an address.
                D3D12_UNORDERED_ACCESS_VIEW_DESC uav{};
                uav.Format = DXGI_FORMAT_R32_TYPELESS;
                uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;
                uav.Buffer = {entry.offset / 4, static_cast<UINT>(size / 4), 0, 0,
                              D3D12_BUFFER_UAV_FLAG_RAW};
                device.CreateUnorderedAccessView(buffer->resource.get(), nullptr, &uav, target);
            }
            // A descriptor holds no reference to what it describes. The group therefore records
            // the public state, which owns the BufferImpl and its resource.
            impl->resources.push_back(entry.buffer.state_);
        } else if (layout_entry.sampler.type != SamplerBindingType::undefined) {
            auto sampler = impl_of<SamplerImpl>(entry.sampler);
            if (!sampler || sampler->core != core) {
                return fault(
                    fmt::format("binding {} needs a sampler of this device", entry.binding));
            }
            // Comparison samplers and comparison bindings must go together, in both directions.
            // Beyond that, only a non_filtering binding is strict: it refuses a filtering sampler,
            // while a filtering binding takes either.
            const bool comparison = layout_entry.sampler.type == SamplerBindingType::comparison;
            if (comparison != sampler->comparison ||
                (layout_entry.sampler.type == SamplerBindingType::non_filtering &&
                 sampler->filtering)) {
                return fault(
                    fmt::format("binding {}: the sampler's kind does not match", entry.binding));
            }
            device.CreateSampler(&sampler->desc,
                                 core->samplers.cpu(impl->samplers.offset + slot.slot));
            impl->resources.push_back(entry.sampler.state_);
        } else {
            auto view = impl_of<TextureViewImpl>(entry.texture_view);
            if (!view || view->texture->core != core) {
                return fault(
                    fmt::format("binding {} needs a texture view of this device", entry.binding));
            }
            const auto& texture = view->texture->descriptor;
            // Buffers and samplers are handled above, so a UAV slot in this branch can only be a
            // storage texture.
            const bool storage = slot.type == D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
            if (!any(texture.usage &
                     (storage ? TextureUsage::storage_binding : TextureUsage::texture_binding))) {
                return fault(fmt::format("binding {}: texture '{}' lacks the {} usage",
                                         entry.binding, texture.label,
                                         storage ? "storage_binding" : "texture_binding"));
            }
            if (!storage && layout_entry.texture.multisampled != (texture.sample_count > 1)) {
                return fault(
                    fmt::format("binding {}: multisampling does not match", entry.binding));
            }
            const auto wanted = storage ? layout_entry.storage_texture.view_dimension
                                        : layout_entry.texture.view_dimension;
            // An undefined dimension in the layout places no demand on the view; otherwise it must
            // equal the dimension recorded in the view's public state.
            if (wanted != TextureViewDimension::undefined &&
                wanted != entry.texture_view.state_->dimension) {
                return fault(
                    fmt::format("binding {}: the view's dimension does not match", entry.binding));
            }
            // This comes after the checks above, so a wrong usage or dimension is reported as such
            // before the missing support is.
            if (storage) {
                return Error{ErrorKind::unsupported,
                             fmt::format("create_bind_group '{}': storage textures are not "
                                         "supported on Direct3D 12",
                                         descriptor.label)};
            }
            device.CreateShaderResourceView(view->texture->resource.get(), &view->srv,
                                            core->views.cpu(impl->views.offset + slot.slot));
            impl->resources.push_back(entry.texture_view.state_);
        }
    }
    auto state = std::make_shared<detail::BindGroupState>();
    state->layout = descriptor.layout.state_;
    state->other = std::move(impl);
    gpu::BindGroup group;
    group.state_ = std::move(state);
    return group;
}

// Turns the group layouts into one root signature with up to two descriptor tables per group, and
// records which root parameter each table became.
Result<gpu::PipelineLayout> DeviceImpl::create_pipeline_layout(
    const PipelineLayoutDescriptor& descriptor) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_pipeline_layout '{}': {}", descriptor.label, message));
    };
    if (descriptor.bind_group_layouts.size() > core->limits.max_bind_groups) {
        return fault(
            fmt::format("{} bind groups exceed the limit", descriptor.bind_group_layouts.size()));
    }
    auto impl = std::make_shared<PipelineLayoutImpl>();
    impl->core = core;
    auto state = std::make_shared<detail::PipelineLayoutState>();
    for (const auto& group : descriptor.bind_group_layouts) {
        auto layout = impl_of<BindGroupLayoutImpl>(group);
        if (!layout || layout->core != core) {
            return fault("a bind group layout is missing or of another device");
        }
        impl->groups.push_back(std::move(layout));
        state->groups.push_back(group.state_);
    }
    // Registers count through the whole layout, in order of (group, binding): b for uniform
    // buffers, t for textures, s for samplers, u for storage buffers and textures.
    std::uint32_t registers[4] = {0, 0, 0, 0};
    // Two range lists per group, views at g * 2 and samplers at g * 2 + 1, because Direct3D 12
    // does not allow samplers in one table with other descriptors. The root parameters point into
    // these lists, so they must stay alive and unchanged until the signature is serialized.
    std::vector<std::vector<D3D12_DESCRIPTOR_RANGE>> ranges(impl->groups.size() * 2);
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    for (std::size_t g = 0; g < impl->groups.size(); ++g) {
        const auto& group = *impl->groups[g];
        for (const SlotOf& slot : group.slots) {
            const bool sampler = slot.type == D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
            // The range type's own value (SRV 0, UAV 1, CBV 2, sampler 3) picks the counter.
            // Registers run on across groups but table offsets restart: if groups 0 and 1 each
            // hold one uniform buffer, they get b0 and b1, both at offset 0 of their own table.
            D3D12_DESCRIPTOR_RANGE range{slot.type, 1, registers[slot.type]++, 0, slot.slot};
            ranges[g * 2 + (sampler ? 1 : 0)].push_back(range);
        }
    }
    for (std::size_t g = 0; g < impl->groups.size(); ++g) {
        for (int kind = 0; kind < 2; ++kind) {
            auto& table = ranges[g * 2 + static_cast<std::size_t>(kind)];
            // Empty tables get no root parameter and are marked -1, so both index lists keep one
            // element per group. With views only in group 0 and both kinds in group 1,
            // view_parameter is {0, 1} and sampler_parameter is {-1, 2}.
            int index = -1;
            if (!table.empty()) {
                D3D12_ROOT_PARAMETER parameter{};
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
                parameter.DescriptorTable = {static_cast<UINT>(table.size()), table.data()};
                parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
                index = static_cast<int>(parameters.size());
                parameters.push_back(parameter);
            }
            (kind == 0 ? impl->view_parameter : impl->sampler_parameter).push_back(index);
        }
    }
    // Without this flag, a graphics pipeline that uses this signature could not declare vertex
    // input.
    D3D12_ROOT_SIGNATURE_DESC desc{static_cast<UINT>(parameters.size()), parameters.data(), 0,
                                   nullptr,
                                   D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT};
    Com<ID3DBlob> blob, errors;
    HRESULT result = core->library->serialize_root_signature(&desc, D3D_ROOT_SIGNATURE_VERSION_1_0,
                                                             blob.put_typed(), errors.put_typed());
    if (FAILED(result)) {
        // The serializer explains a refusal in the errors blob, but may leave it empty; then the
        // result code's text stands in.
        const std::string text =
            errors ? std::string(static_cast<const char*>(errors->GetBufferPointer()),
                                 errors->GetBufferSize())
                   : result_text(result);
        return fault(fmt::format("the root signature is refused: {}", text));
    }
    result = core->check(
        core->device->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                          IID_ID3D12RootSignature, impl->root_signature.put()));
    if (FAILED(result)) return call_error("CreateRootSignature", result);
    state->other = std::move(impl);
    gpu::PipelineLayout layout;
    layout.state_ = std::move(state);
    return layout;
}

}  // namespace kavrel::gpu::d3d12
