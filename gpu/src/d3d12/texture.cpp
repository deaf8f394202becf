// Direct3D 12 textures, texture views (render-target, depth and shader-resource descriptors) and
// samplers.

#include <algorithm>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Where a texture rests between commands: readable by shaders when they sample it.
D3D12_RESOURCE_STATES rest_state(TextureUsage usage) {
    // The two shader states are combined so that pixel shaders and all other stages can read the
    // texture without a barrier. Code that uses it otherwise, such as write_texture, moves it out
    // of this state and back.
    return any(usage & TextureUsage::texture_binding)
               ? D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE |
                     D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE
               : D3D12_RESOURCE_STATE_COMMON;
}

// Modes without a case of their own fall to CLAMP, which repeats the edge texel.
D3D12_TEXTURE_ADDRESS_MODE to_d3d12(AddressMode mode) {
    switch (mode) {
        case AddressMode::repeat:
            return D3D12_TEXTURE_ADDRESS_MODE_WRAP;
        case AddressMode::mirror_repeat:
            return D3D12_TEXTURE_ADDRESS_MODE_MIRROR;
        case AddressMode::clamp_to_border:
            return D3D12_TEXTURE_ADDRESS_MODE_BORDER;
        default:
            return D3D12_TEXTURE_ADDRESS_MODE_CLAMP;
    }
}

}  // namespace

// Validates the descriptor, chooses formats and flags, asks the device whether it can render to
// the format, and then commits the resource. Nothing is attached to a handle until the resource
// exists, so a failure at any step releases what was made so far.
Result<gpu::Texture> DeviceImpl::create_texture(const TextureDescriptor& d) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_texture '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    if (auto status = detail::check_texture_descriptor(d, core->limits); !status) {
        return status.error();
    }
    // Either aspect makes it a depth texture here, so a stencil-only format takes the
    // depth-stencil path as well.
    const bool depth = has_depth_aspect(d.format) || has_stencil_aspect(d.format);
    const bool sampled = any(d.usage & TextureUsage::texture_binding);
    // A depth texture that is also sampled is viewed through two formats, one for depth writes and
    // one for shader reads, so its resource format is chosen separately from its view format.
    const DXGI_FORMAT format = resource_format_of(d.format, depth && sampled);
    if (format == DXGI_FORMAT_UNKNOWN) {
        return Error{ErrorKind::unsupported,
                     fmt::format("create_texture '{}': format {} is not supported", d.label,
                                 to_string(d.format))};
    }
    auto impl = std::make_shared<TextureImpl>();
    impl->core = core;
    impl->descriptor = d;
    // The resource format is what copies use in their footprints, and the view format is what
    // views are made with. They can differ, so keep them apart.
    impl->resource_format = format;
    impl->view_format = to_dxgi(d.format);
    impl->rest = rest_state(d.usage);
    D3D12_RESOURCE_DESC desc{};
    desc.Dimension = d.dimension == TextureDimension::d1   ? D3D12_RESOURCE_DIMENSION_TEXTURE1D
                     : d.dimension == TextureDimension::d3 ? D3D12_RESOURCE_DIMENSION_TEXTURE3D
                                                           : D3D12_RESOURCE_DIMENSION_TEXTURE2D;
    desc.Width = d.size.width;
    desc.Height = d.size.height;
    // One field serves both meanings: depth for 3D textures and layer count for the others. It is
    // 16 bits wide, so the cast relies on the limits checked above.
    desc.DepthOrArraySize = static_cast<UINT16>(d.size.depth_or_array_layers);
    desc.MipLevels = static_cast<UINT16>(d.mip_level_count);
    desc.Format = format;
    desc.SampleDesc = {d.sample_count, 0};
    desc.Layout = D3D12_TEXTURE_LAYOUT_UNKNOWN;
    if (any(d.usage & TextureUsage::render_attachment)) {
        desc.Flags |= depth ? D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL
                            : D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
        // Tells the driver that no shader will read the depth data, which can permit better
        // compression. D3D12 accepts this flag only together with ALLOW_DEPTH_STENCIL, hence its
        // place inside this branch.
        if (depth && !sampled) desc.Flags |= D3D12_RESOURCE_FLAG_DENY_SHADER_RESOURCE;
    }
    if (any(d.usage & TextureUsage::storage_binding)) {
        desc.Flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    }
    // Asks about the descriptor's own format, since that is what the attachment view uses, and not
    // about the resource format. If the query itself fails, creation goes on and
    // CreateCommittedResource has the final say.
    D3D12_FEATURE_DATA_FORMAT_SUPPORT support{to_dxgi(d.format), {}, {}};
    if (SUCCEEDED(core->device->CheckFeatureSupport(D3D12_FEATURE_FORMAT_SUPPORT, &support,
                                                    sizeof support))) {
        const bool renders = depth ? (support.Support1 & D3D12_FORMAT_SUPPORT1_DEPTH_STENCIL) != 0
                                   : (support.Support1 & D3D12_FORMAT_SUPPORT1_RENDER_TARGET) != 0;
        if (any(d.usage & TextureUsage::render_attachment) && !renders) {
            return Error{ErrorKind::unsupported,
                         fmt::format("create_texture '{}': format {} does not support the usage",
                                     d.label, to_string(d.format))};
        }
    }
    // Heaps of a standard type require UNKNOWN for both the page property and the memory pool.
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_DEFAULT, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                               D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    // Render targets start in their resting state too; committed resources start zeroed, as
    // WebGPU textures do.
    const HRESULT result = core->check(
        core->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, impl->rest,
                                              nullptr, IID_ID3D12Resource, impl->resource.put()));
    if (FAILED(result)) return call_error("CreateCommittedResource (texture)", result);
    if (!d.label.empty()) {
        const std::wstring wide(d.label.begin(), d.label.end());
        impl->resource->SetName(wide.c_str());
    }
    // The descriptor is stored in the shared state as well as in impl: write_texture reads the
    // handle's copy, create_view the one in impl.
    auto state = std::make_shared<detail::TextureState>();
    state->descriptor = d;
    state->other = std::move(impl);
    gpu::Texture texture;
    texture.state_ = std::move(state);
    return texture;
}

// The heap holds a single descriptor, so its start is the handle. create_view makes the heap only
// for textures with render_attachment usage, so this must not be called on views of others.
D3D12_CPU_DESCRIPTOR_HANDLE TextureViewImpl::attachment_handle() const {
    return attachment->GetCPUDescriptorHandleForHeapStart();
}

// self must be a handle to this same texture; through it the view shares ownership. Attachment
// descriptors are written at once into a small heap of the view's own, while the shader view is
// only described in srv. A texture with both usages gets both.
Result<gpu::TextureView> TextureImpl::create_view(const gpu::Texture& self,
                                                  const TextureViewDescriptor& descriptor) {
    const auto& d = this->descriptor;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_view of '{}': {}", d.label, message));
    };
    auto resolved = detail::resolve_view(d, destroyed, descriptor);
    if (!resolved) return resolved.error();
    const auto [format, dimension, mips, layers] = resolved.value();
    const bool depth = has_depth_aspect(format) || has_stencil_aspect(format);
    // Aspects are tested against the resolved format, so asking a depth-only format for stencil
    // fails before any object is made.
    if (descriptor.aspect == TextureAspect::depth_only && !has_depth_aspect(format))
        return fault("the texture has no such aspect");
    if (descriptor.aspect == TextureAspect::stencil_only && !has_stencil_aspect(format))
        return fault("the texture has no such aspect");

    auto impl = std::make_shared<TextureViewImpl>();
    impl->texture = std::static_pointer_cast<TextureImpl>(self.state_->other);
    impl->format = format;
    impl->base_mip = descriptor.base_mip_level;
    impl->base_layer = descriptor.base_array_layer;
    impl->layer_count = layers;
    // Each mip halves the size, rounding down but never below 1: at mip 3, a texture of 300 by 5
    // gives 37 by 1, where the shift alone would leave a height of 0.
    impl->width = std::max<std::uint32_t>(1, d.size.width >> descriptor.base_mip_level);
    impl->height = std::max<std::uint32_t>(1, d.size.height >> descriptor.base_mip_level);
    const bool multisampled = d.sample_count > 1;
    // One descriptor of the matching kind. The heap has no shader-visible flag because D3D12 does
    // not allow it for render-target and depth heaps.
    if (any(d.usage & TextureUsage::render_attachment)) {
        D3D12_DESCRIPTOR_HEAP_DESC heap{
            depth ? D3D12_DESCRIPTOR_HEAP_TYPE_DSV : D3D12_DESCRIPTOR_HEAP_TYPE_RTV, 1,
            D3D12_DESCRIPTOR_HEAP_FLAG_NONE, 0};
        const HRESULT result = core->check(core->device->CreateDescriptorHeap(
            &heap, IID_ID3D12DescriptorHeap, impl->attachment.put()));
        if (FAILED(result)) return call_error("CreateDescriptorHeap (attachment)", result);
        if (depth) {
            D3D12_DEPTH_STENCIL_VIEW_DESC dsv{};
            dsv.Format = to_dxgi(format);
            // The multisampled view has no mip field to fill, as multisampled textures have a
            // single mip level.
            if (multisampled) {
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS;
            } else if (d.size.depth_or_array_layers > 1) {
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
                // The plain 2D form always means layer 0, so a texture with several layers needs
                // the array form to reach base_array_layer. The count is 1: an attachment covers
                // one layer, however many the view spans for shaders.
                dsv.Texture2DArray = {descriptor.base_mip_level, descriptor.base_array_layer, 1};
            } else {
                dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
                dsv.Texture2D.MipSlice = descriptor.base_mip_level;
            }
            core->device->CreateDepthStencilView(resource.get(), &dsv, impl->attachment_handle());
        } else {
            D3D12_RENDER_TARGET_VIEW_DESC rtv{};
            rtv.Format = view_format;
            if (multisampled) {
                rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
            } else if (d.dimension == TextureDimension::d3) {
                rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
                // First slice 0 with a count of -1 selects every depth slice of the mip level.
                rtv.Texture3D = {descriptor.base_mip_level, 0, static_cast<UINT>(-1)};
            } else if (d.size.depth_or_array_layers > 1) {
                rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
                rtv.Texture2DArray = {descriptor.base_mip_level, descriptor.base_array_layer, 1, 0};
            } else {
                rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
                rtv.Texture2D = {descriptor.base_mip_level, 0};
            }
            core->device->CreateRenderTargetView(resource.get(), &rtv, impl->attachment_handle());
        }
    }
    // Fills in a description and creates no descriptor. has_srv is set at the end, so it marks the
    // views whose srv is meaningful; a view of an attachment-only texture leaves it unset.
    if (any(d.usage & TextureUsage::texture_binding)) {
        auto& srv = impl->srv;
        // Depth formats are not valid in shader views, so a depth texture is read through a
        // matching colour format.
        srv.Format = depth ? sampled_format_of(format) : view_format;
        srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        switch (dimension) {
            case TextureViewDimension::d1:
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
                srv.Texture1D = {descriptor.base_mip_level, mips, 0.0f};
                break;
            case TextureViewDimension::d2_array:
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                // The fields are first mip, mip count, first layer, layer count, plane and lowest
                // LOD.
                srv.Texture2DArray = {
                    descriptor.base_mip_level, mips, descriptor.base_array_layer, layers, 0, 0.0f};
                break;
            case TextureViewDimension::cube:
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
                srv.TextureCube = {descriptor.base_mip_level, mips, 0.0f};
                break;
            case TextureViewDimension::cube_array:
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
                // D3D12 counts whole cubes here, not faces: 12 layers make 2 cubes. The first face
                // is still given as a layer index.
                srv.TextureCubeArray = {descriptor.base_mip_level, mips,
                                        descriptor.base_array_layer, layers / 6, 0.0f};
                break;
            case TextureViewDimension::d3:
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
                srv.Texture3D = {descriptor.base_mip_level, mips, 0.0f};
                break;
            default:
                // The remaining case is a plain 2D view. As with attachments, one layer out of
                // several needs the array form with a count of 1, because the TEXTURE2D form
                // cannot name a layer.
                if (multisampled) {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
                } else if (d.size.depth_or_array_layers > 1) {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                    srv.Texture2DArray = {
                        descriptor.base_mip_level, mips, descriptor.base_array_layer, 1, 0, 0.0f};
                } else {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                    srv.Texture2D = {descriptor.base_mip_level, mips, 0, 0.0f};
                }
                break;
        }
        impl->has_srv = true;
    }
    // The public state repeats size, format and dimension for code that does not know the back
    // end, and holds the texture's state so that the texture outlives its views.
    auto state = std::make_shared<detail::TextureViewState>();
    state->texture = self.state_;
    state->format = format;
    state->dimension = dimension;
    state->base_mip = descriptor.base_mip_level;
    state->width = impl->width;
    state->height = impl->height;
    state->other = std::move(impl);
    gpu::TextureView view;
    view.state_ = std::move(state);
    return view;
}

// Only translates the descriptor into a D3D12 sampler description kept in impl; no D3D12 object is
// made, so after validation nothing here can fail on the device.
Result<gpu::Sampler> DeviceImpl::create_sampler(const SamplerDescriptor& d) {
    if (core->is_destroyed()) {
        return invalid(fmt::format("create_sampler '{}': the device is destroyed", d.label));
    }
    if (auto status = detail::check_sampler_descriptor(d); !status) return status.error();
    auto impl = std::make_shared<SamplerImpl>();
    impl->core = core;
    auto& desc = impl->desc;
    // An undefined compare function marks an ordinary sampler; any other value makes it a
    // comparison sampler.
    const bool comparison = d.compare != CompareFunction::undefined;
    const bool anisotropic = d.anisotropy_clamp > 1;
    // Each filter becomes one bit for the encoding below. Linear min and mag with nearest mip give
    // 1 << 4 | 1 << 2 | 0 = 0x14, which is MIN_MAG_LINEAR_MIP_POINT.
    const int min = d.min_filter == FilterMode::linear ? 1 : 0;
    const int mag = d.mag_filter == FilterMode::linear ? 1 : 0;
    const int mip = d.mipmap_filter == MipmapFilterMode::linear ? 1 : 0;
    // D3D12_ENCODE_BASIC_FILTER: min in bits 4-5, mag in 2-3, mip in 0-1, comparison in bit 7.
    desc.Filter = anisotropic ? D3D12_FILTER_ANISOTROPIC
                              : static_cast<D3D12_FILTER>((min << 4) | (mag << 2) | mip);
    // The comparison bit is added to either kind of filter: 0x14 becomes 0x94, and the anisotropic
    // 0x55 becomes 0xD5.
    if (comparison) desc.Filter = static_cast<D3D12_FILTER>(desc.Filter | 0x80);
    desc.AddressU = to_d3d12(d.address_mode_u);
    desc.AddressV = to_d3d12(d.address_mode_v);
    desc.AddressW = to_d3d12(d.address_mode_w);
    // D3D12 allows at most 16, so a clamp of 32 is lowered to 16. Without anisotropy the value is
    // 1.
    desc.MaxAnisotropy = anisotropic ? std::min<UINT>(d.anisotropy_clamp, 16) : 1;
    // NEVER only fills the field, since filters without the comparison bit ignore it.
    desc.ComparisonFunc = comparison ? d3d12::to_d3d12(d.compare) : D3D12_COMPARISON_FUNC_NEVER;
    // Both opaque colours have alpha 1 and differ only in the shared colour value, 0 or 1. Other
    // settings leave the border colour as impl initialised it.
    if (d.border_color == SamplerBorderColor::opaque_black ||
        d.border_color == SamplerBorderColor::opaque_white) {
        const float value = d.border_color == SamplerBorderColor::opaque_white ? 1.0f : 0.0f;
        desc.BorderColor[0] = desc.BorderColor[1] = desc.BorderColor[2] = value;
        desc.BorderColor[3] = 1.0f;
    }
    desc.MinLOD = d.lod_min_clamp;
    desc.MaxLOD = d.lod_max_clamp;
    impl->comparison = comparison;
    // True as soon as one of the three filters is linear. The public state gets the same value, so
    // both sides agree on what kind of sampler this is.
    impl->filtering = min || mag || mip;
    auto state = std::make_shared<detail::SamplerState>();
    state->comparison = comparison;
    state->filtering = impl->filtering;
    state->other = std::move(impl);
    gpu::Sampler sampler;
    sampler.state_ = std::move(state);
    return sampler;
}

}  // namespace kavrel::gpu::d3d12
