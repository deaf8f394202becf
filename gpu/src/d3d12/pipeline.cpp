// Direct3D 12 shader modules (bytecode per entry point) and render pipelines (pipeline states from
// the layout's root signature and the descriptor's states).

#include <algorithm>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Turns descriptors of the public API into Direct3D 12 shader modules and render pipelines. The
// helpers in the unnamed namespace map enum values and look up bytecode; the two DeviceImpl
// methods check their input, fill a native object and wrap it in a public handle through the
// `other` member of its state. A module must exist before a pipeline, which reads both its public
// state, for entry point names and derived layouts, and its private entries, for the code. Objects
// are tied to a device by comparing `core` pointers. Failed checks return early, before any handle
// is made.
D3D12_BLEND to_d3d12(BlendFactor factor, bool alpha) {
    switch (factor) {
        case BlendFactor::zero:
            return D3D12_BLEND_ZERO;
        case BlendFactor::one:
            return D3D12_BLEND_ONE;
        // Direct3D 12 refuses colour factors in the alpha half of a blend state, so `alpha` picks
        // the matching alpha factor: `src` gives SRC_COLOR for the colour half and SRC_ALPHA for
        // the alpha half.
        case BlendFactor::src:
            return alpha ? D3D12_BLEND_SRC_ALPHA : D3D12_BLEND_SRC_COLOR;
        case BlendFactor::one_minus_src:
            return alpha ? D3D12_BLEND_INV_SRC_ALPHA : D3D12_BLEND_INV_SRC_COLOR;
        case BlendFactor::src_alpha:
            return D3D12_BLEND_SRC_ALPHA;
        case BlendFactor::one_minus_src_alpha:
            return D3D12_BLEND_INV_SRC_ALPHA;
        case BlendFactor::dst:
            return alpha ? D3D12_BLEND_DEST_ALPHA : D3D12_BLEND_DEST_COLOR;
        case BlendFactor::one_minus_dst:
            return alpha ? D3D12_BLEND_INV_DEST_ALPHA : D3D12_BLEND_INV_DEST_COLOR;
        case BlendFactor::dst_alpha:
            return D3D12_BLEND_DEST_ALPHA;
        case BlendFactor::one_minus_dst_alpha:
            return D3D12_BLEND_INV_DEST_ALPHA;
        case BlendFactor::src_alpha_saturated:
            return D3D12_BLEND_SRC_ALPHA_SAT;
        case BlendFactor::constant:
            return D3D12_BLEND_BLEND_FACTOR;
        case BlendFactor::one_minus_constant:
            return D3D12_BLEND_INV_BLEND_FACTOR;
    }
    // Reached only by a value that no case names; it then counts as a factor of one.
    return D3D12_BLEND_ONE;
}

D3D12_BLEND_OP to_d3d12(BlendOperation operation) {
    switch (operation) {
        case BlendOperation::subtract:
            return D3D12_BLEND_OP_SUBTRACT;
        case BlendOperation::reverse_subtract:
            return D3D12_BLEND_OP_REV_SUBTRACT;
        case BlendOperation::min:
            return D3D12_BLEND_OP_MIN;
        case BlendOperation::max:
            return D3D12_BLEND_OP_MAX;
        // Addition and any value not listed above end here.
        default:
            return D3D12_BLEND_OP_ADD;
    }
}

D3D12_STENCIL_OP to_d3d12(StencilOperation operation) {
    switch (operation) {
        case StencilOperation::zero:
            return D3D12_STENCIL_OP_ZERO;
        case StencilOperation::replace:
            return D3D12_STENCIL_OP_REPLACE;
        case StencilOperation::invert:
            return D3D12_STENCIL_OP_INVERT;
        // The names differ between the APIs: Direct3D's INCR_SAT and DECR_SAT stop at the ends of
        // the range, while its plain INCR and DECR wrap around.
        case StencilOperation::increment_clamp:
            return D3D12_STENCIL_OP_INCR_SAT;
        case StencilOperation::decrement_clamp:
            return D3D12_STENCIL_OP_DECR_SAT;
        case StencilOperation::increment_wrap:
            return D3D12_STENCIL_OP_INCR;
        case StencilOperation::decrement_wrap:
            return D3D12_STENCIL_OP_DECR;
        default:
            return D3D12_STENCIL_OP_KEEP;
    }
}

// The braces follow the member order of the Direct3D struct: stencil fail, depth fail, pass, then
// the comparison. The comparison is qualified with d3d12:: because the overloads in this unnamed
// namespace hide the one declared in objects.hpp.
D3D12_DEPTH_STENCILOP_DESC to_d3d12(const StencilFaceState& face) {
    return {to_d3d12(face.fail_op), to_d3d12(face.depth_fail_op), to_d3d12(face.pass_op),
            d3d12::to_d3d12(face.compare)};
}

// Searches linearly for an exact match of stage and name; with duplicates the first one wins. The
// pointer aims into the module's vector, so it is good only while the module lives and its entries
// stay unchanged. Null means no match.
const ShaderModuleImpl::Entry* bytecode_of(const ShaderModuleImpl& module, ShaderStages stage,
                                           const std::string& name) {
    for (const auto& entry : module.entries) {
        if (entry.stage == stage && entry.name == name) return &entry;
    }
    return nullptr;
}

}  // namespace

// Builds two objects side by side: the public state with entry point names and reflected bindings,
// and the private one with the bytecode. Any bad entry refuses the whole module, and the shared
// pointers drop what was built so far.
Result<gpu::ShaderModule> DeviceImpl::create_shader_module(const ShaderModuleDescriptor& d) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_shader_module '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // Bytecode is required here, while the SPIR-V below may be empty; reflection is then skipped.
    if (d.dxbc.empty()) return fault("the module has no Direct3D 12 bytecode");
    auto state = std::make_shared<detail::ShaderModuleState>();
    // The SPIR-V twin tells the resource bindings, for layouts derived from the shaders.
    if (!d.spirv.empty() && !detail::reflect_spirv(d.spirv, *state)) {
        return fault("the SPIR-V is malformed");
    }
    auto impl = std::make_shared<ShaderModuleImpl>();
    impl->core = core;
    // Reflection was handed this state, so any names it may have left are dropped. The list is
    // rebuilt from the bytecode entries, which keeps it in step with `impl->entries`.
    state->entry_points.clear();
    for (const auto& entry : d.dxbc) {
        // A DXBC container starts with "DXBC".
        if (entry.bytecode.size() < 32 || std::to_integer<char>(entry.bytecode[0]) != 'D' ||
            std::to_integer<char>(entry.bytecode[1]) != 'X' ||
            std::to_integer<char>(entry.bytecode[2]) != 'B' ||
            std::to_integer<char>(entry.bytecode[3]) != 'C') {
            return fault(fmt::format("the code of '{}' is not DXBC", entry.entry_point));
        }
        // The comparison is exact, so a value that combines both stages is refused like any other
        // stage.
        if (entry.stage != ShaderStages::vertex && entry.stage != ShaderStages::fragment) {
            return fault(fmt::format("'{}' is of no render stage", entry.entry_point));
        }
        // The bytes are copied, so the module does not depend on the descriptor's memory after
        // this call.
        impl->entries.push_back(
            {entry.stage, entry.entry_point, {entry.bytecode.begin(), entry.bytecode.end()}});
        state->entry_points.emplace_back(entry.stage, entry.entry_point);
    }
    // `impl` is null after this move, so nothing below may use it.
    state->other = std::move(impl);
    gpu::ShaderModule module;
    module.state_ = std::move(state);
    return module;
}

// Works in stages: check the shaders, vertex input and fixed state, settle the layout, fill the
// native description, create the pipeline, then wrap it. The description borrows pointers to
// bytecode, input elements and the root signature, so their owners must stay alive and unmoved
// until the create call returns.
Result<gpu::RenderPipeline> DeviceImpl::create_render_pipeline(const RenderPipelineDescriptor& d) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_render_pipeline '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // Gives null for an empty handle, for a module without a back-end object and for one whose
    // core is not this device's, so one test at the caller covers all three.
    const auto module_of = [&](const gpu::ShaderModule& module) -> const ShaderModuleImpl* {
        if (!module || !module.state_->other) return nullptr;
        auto& impl = static_cast<const ShaderModuleImpl&>(*module.state_->other);
        return impl.core == core ? &impl : nullptr;
    };
    const auto* vertex_module = module_of(d.vertex.module);
    if (!vertex_module) return fault("the vertex module is missing or of another device");
    const auto vertex_entry =
        detail::find_entry(*d.vertex.module.state_, ShaderStages::vertex, d.vertex.entry_point);
    if (!vertex_entry)
        return fault(fmt::format("no vertex entry point '{}'", d.vertex.entry_point));
    // Both stay empty for a pipeline without a fragment stage, so they may be dereferenced only
    // where `d.fragment` is set.
    const ShaderModuleImpl* fragment_module = nullptr;
    std::optional<std::string> fragment_entry;
    if (d.fragment) {
        fragment_module = module_of(d.fragment->module);
        if (!fragment_module) return fault("the fragment module is missing or of another device");
        fragment_entry = detail::find_entry(*d.fragment->module.state_, ShaderStages::fragment,
                                            d.fragment->entry_point);
        if (!fragment_entry) {
            return fault(fmt::format("no fragment entry point '{}'", d.fragment->entry_point));
        }
        // Checked before the loop further down, which uses the target index on the fixed-size
        // arrays of the native description.
        if (d.fragment->targets.size() > core->limits.max_color_attachments) {
            return fault("too many colour targets");
        }
    }

    // Vertex input: attribute `shader_location` n is LOC<n>.
    if (d.vertex.buffers.size() > core->limits.max_vertex_buffers)
        return fault("too many vertex buffers");
    std::vector<D3D12_INPUT_ELEMENT_DESC> elements;
    // One set of flags serves all buffers, so a location used in two different buffers is caught
    // as well as one repeated within a buffer.
    std::vector<bool> locations(core->limits.max_vertex_attributes, false);
    // The position in the descriptor's list becomes the Direct3D input slot, so the order of the
    // buffers matters.
    for (std::uint32_t slot = 0; slot < d.vertex.buffers.size(); ++slot) {
        const auto& buffer = d.vertex.buffers[slot];
        if (buffer.array_stride > core->limits.max_vertex_buffer_array_stride ||
            buffer.array_stride % 4 != 0) {
            return fault(fmt::format("vertex buffer {}: stride {} is not a multiple of 4 up to {}",
                                     slot, buffer.array_stride,
                                     core->limits.max_vertex_buffer_array_stride));
        }
        const bool instance = buffer.step_mode == VertexStepMode::instance;
        for (const auto& attribute : buffer.attributes) {
            // Filled in by vertex_format_of with the attribute's size, which the stride check
            // below needs.
            std::uint32_t size = 0;
            const DXGI_FORMAT format = vertex_format_of(attribute.format, size);
            if (format == DXGI_FORMAT_UNKNOWN) return fault("a vertex attribute has no format");
            // The range test must come first, as it guards the index into `locations`.
            if (attribute.shader_location >= locations.size() ||
                locations[attribute.shader_location]) {
                return fault(fmt::format("vertex location {} is out of range or used twice",
                                         attribute.shader_location));
            }
            locations[attribute.shader_location] = true;
            // The attribute must end within the stride: with stride 16, offset 12 and size 4 end
            // at 16 and pass, while offset 12 and size 8 end at 20 and fail. A stride of 0 skips
            // the end test, since every vertex then reads the same data.
            if (attribute.offset % 4 != 0 ||
                (buffer.array_stride != 0 && attribute.offset + size > buffer.array_stride)) {
                return fault(fmt::format("vertex location {}: offset {} does not fit the stride",
                                         attribute.shader_location, attribute.offset));
            }
            // The semantic name and index are separate fields, so location 3 matches LOC3 in the
            // shader. The last field is the instance step rate: 1 advances per instance, and
            // Direct3D requires 0 for per-vertex data.
            elements.push_back({"LOC", attribute.shader_location, format, slot,
                                static_cast<UINT>(attribute.offset),
                                instance ? D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA
                                         : D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA,
                                instance ? 1u : 0u});
        }
    }
    // Only this direction is refused. A strip topology without an index format is accepted and
    // gets no strip cut value below.
    if (d.primitive.strip_index_format != IndexFormat::undefined &&
        d.primitive.topology != PrimitiveTopology::triangle_strip &&
        d.primitive.topology != PrimitiveTopology::line_strip) {
        return fault("a strip index format needs a strip topology");
    }
    const std::uint32_t samples = d.multisample.count;
    if (samples != 1 && samples != 4) return fault("sample count must be 1 or 4");
    if (d.depth_stencil && !has_depth_aspect(d.depth_stencil->format) &&
        !has_stencil_aspect(d.depth_stencil->format)) {
        return fault("the depth-stencil format has no depth or stencil");
    }
    // Direct3D 12 has only solid and wireframe fill modes. Refusing points here lets the fill mode
    // choice below treat everything but lines as solid.
    if (d.primitive.polygon_mode == PolygonMode::point) {
        return fault("the point polygon mode is not supported");
    }

    // Layout: given or derived from the shaders' SPIR-V twins.
    gpu::PipelineLayout layout;
    // A given layout must hold a valid handle and belong to this device; the tests run in that
    // order because each one dereferences what the one before it checked.
    if (d.layout) {
        if (!*d.layout || !d.layout->state_->other ||
            static_cast<PipelineLayoutImpl&>(*d.layout->state_->other).core != core) {
            return fault("the layout is of another device");
        }
        layout = *d.layout;
    } else {
        // The raw pointers are borrowed from the descriptor's modules, which outlive this use.
        std::vector<std::pair<const detail::ShaderModuleState*, ShaderStages>> stages{
            {d.vertex.module.state_.get(), ShaderStages::vertex}};
        if (d.fragment)
            stages.emplace_back(d.fragment->module.state_.get(), ShaderStages::fragment);
        PipelineLayoutDescriptor derived{d.label, {}};
        // Each derived group becomes a real layout object of this device, in the order returned,
        // since the position in the list is the group's index. An error from either create call is
        // passed on unchanged.
        for (const auto& group : detail::derived_layouts(stages, d.label)) {
            auto made = create_bind_group_layout(group);
            if (!made) return made.error();
            derived.bind_group_layouts.push_back(made.value());
        }
        auto made = create_pipeline_layout(derived);
        if (!made) return made.error();
        layout = made.value();
    }
    // Shares ownership with the public state, so the pipeline keeps the root signature's owner
    // alive.
    auto layout_impl = std::static_pointer_cast<PipelineLayoutImpl>(layout.state_->other);

    auto impl = std::make_shared<RenderPipelineImpl>();
    impl->core = core;
    impl->layout = layout_impl;
    impl->samples = samples;
    // Kept with the pipeline because the native input layout carries no strides; Direct3D 12 takes
    // them with the vertex buffer views.
    impl->vertex_buffers = d.vertex.buffers;
    // Zero-initialised, so whatever is not set below stays off or unknown, such as depth and
    // stencil tests when there is no depth-stencil state.
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc{};
    desc.pRootSignature = layout_impl->root_signature.get();
    // Looks up the name that find_entry returned, not the one in the descriptor.
    const auto* vs = bytecode_of(*vertex_module, ShaderStages::vertex, *vertex_entry);
    if (!vs) return fault(fmt::format("no bytecode for '{}'", *vertex_entry));
    desc.VS = {vs->bytecode.data(), vs->bytecode.size()};
    if (d.fragment) {
        const auto* ps = bytecode_of(*fragment_module, ShaderStages::fragment, *fragment_entry);
        if (!ps) return fault(fmt::format("no bytecode for '{}'", *fragment_entry));
        desc.PS = {ps->bytecode.data(), ps->bytecode.size()};
        // Without this Direct3D applies the blend state of target 0 to all targets.
        desc.BlendState.IndependentBlendEnable = TRUE;
        desc.NumRenderTargets = static_cast<UINT>(d.fragment->targets.size());
        for (std::size_t i = 0; i < d.fragment->targets.size(); ++i) {
            const auto& target = d.fragment->targets[i];
            if (to_dxgi(target.format) == DXGI_FORMAT_UNKNOWN || has_depth_aspect(target.format) ||
                has_stencil_aspect(target.format)) {
                return fault(fmt::format("colour target format {} cannot be drawn into",
                                         to_string(target.format)));
            }
            desc.RTVFormats[i] = to_dxgi(target.format);
            auto& blend = desc.BlendState.RenderTarget[i];
            blend.RenderTargetWriteMask = static_cast<UINT8>(target.write_mask);
            blend.LogicOp = D3D12_LOGIC_OP_NOOP;
            // These values amount to plain replacement. They are set even when blending is off,
            // because zero is not a valid value of the Direct3D blend enums.
            blend.SrcBlend = blend.SrcBlendAlpha = D3D12_BLEND_ONE;
            blend.DestBlend = blend.DestBlendAlpha = D3D12_BLEND_ZERO;
            blend.BlendOp = blend.BlendOpAlpha = D3D12_BLEND_OP_ADD;
            if (target.blend) {
                blend.BlendEnable = TRUE;
                // The flag is false for the colour half and true for the alpha half, so the same
                // public factor can map to different native ones.
                blend.SrcBlend = to_d3d12(target.blend->color.src_factor, false);
                blend.DestBlend = to_d3d12(target.blend->color.dst_factor, false);
                blend.BlendOp = to_d3d12(target.blend->color.operation);
                blend.SrcBlendAlpha = to_d3d12(target.blend->alpha.src_factor, true);
                blend.DestBlendAlpha = to_d3d12(target.blend->alpha.dst_factor, true);
                blend.BlendOpAlpha = to_d3d12(target.blend->alpha.operation);
            }
            impl->color_formats.push_back(target.format);
        }
    }
    desc.SampleMask = d.multisample.mask;
    desc.BlendState.AlphaToCoverageEnable = d.multisample.alpha_to_coverage_enabled;
    auto& raster = desc.RasterizerState;
    raster.FillMode = d.primitive.polygon_mode == PolygonMode::line ? D3D12_FILL_MODE_WIREFRAME
                                                                    : D3D12_FILL_MODE_SOLID;
    raster.CullMode = d.primitive.cull_mode == CullMode::front  ? D3D12_CULL_MODE_FRONT
                      : d.primitive.cull_mode == CullMode::back ? D3D12_CULL_MODE_BACK
                                                                : D3D12_CULL_MODE_NONE;
    // Direct3D's window coordinates run down as WebGPU's framebuffer ones do: the same winding.
    raster.FrontCounterClockwise = d.primitive.front_face == FrontFace::ccw;
    // The sense is inverted: the public flag asks for no clipping, the native one turns clipping
    // on.
    raster.DepthClipEnable = !d.primitive.unclipped_depth;
    raster.MultisampleEnable = samples > 1;
    if (d.depth_stencil) {
        const auto& ds = *d.depth_stencil;
        auto& depth = desc.DepthStencilState;
        // Each aspect is enabled only if the format has it. A stencil-only format thus gets no
        // depth test, and its depth writes are masked even if the descriptor asks for them.
        depth.DepthEnable = has_depth_aspect(ds.format);
        depth.DepthWriteMask = ds.depth_write_enabled && has_depth_aspect(ds.format)
                                   ? D3D12_DEPTH_WRITE_MASK_ALL
                                   : D3D12_DEPTH_WRITE_MASK_ZERO;
        depth.DepthFunc = d3d12::to_d3d12(ds.depth_compare);
        depth.StencilEnable = has_stencil_aspect(ds.format);
        // Direct3D's stencil masks are 8 bits wide, so only the low byte is kept: 0xFFFFFFFF
        // becomes 0xFF.
        depth.StencilReadMask = static_cast<UINT8>(ds.stencil_read_mask);
        depth.StencilWriteMask = static_cast<UINT8>(ds.stencil_write_mask);
        depth.FrontFace = to_d3d12(ds.stencil_front);
        depth.BackFace = to_d3d12(ds.stencil_back);
        // Depth bias lives in the rasterizer state in Direct3D, so these go through `raster` and
        // not `depth`.
        raster.DepthBias = ds.bias.constant;
        raster.SlopeScaledDepthBias = ds.bias.slope_scale;
        raster.DepthBiasClamp = ds.bias.clamp;
        desc.DSVFormat = to_dxgi(ds.format);
        impl->depth_format = ds.format;
    }
    // Takes a pointer into `elements`, so it must come after the last push_back, which could move
    // the storage.
    desc.InputLayout = {elements.data(), static_cast<UINT>(elements.size())};
    // The cut value must match the width of the indices: the index 0xFFFF restarts a strip of
    // 16-bit indices but is an ordinary vertex number in 32-bit ones.
    desc.IBStripCutValue = d.primitive.strip_index_format == IndexFormat::uint16
                               ? D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF
                           : d.primitive.strip_index_format == IndexFormat::uint32
                               ? D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFFFFFF
                               : D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
    // The native pipeline fixes only the kind of primitive; list or strip is set on the command
    // list. Both are chosen together here so that they agree, and the exact topology is kept in
    // `impl`. Triangle lists take the default case.
    switch (d.primitive.topology) {
        case PrimitiveTopology::triangle_strip:
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
            impl->topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP;
            break;
        case PrimitiveTopology::line_list:
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
            impl->topology = D3D_PRIMITIVE_TOPOLOGY_LINELIST;
            break;
        case PrimitiveTopology::line_strip:
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
            impl->topology = D3D_PRIMITIVE_TOPOLOGY_LINESTRIP;
            break;
        case PrimitiveTopology::point_list:
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
            impl->topology = D3D_PRIMITIVE_TOPOLOGY_POINTLIST;
            break;
        default:
            desc.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
            impl->topology = D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST;
            break;
    }
    desc.SampleDesc = {samples, 0};
    // Passing the result through `check` reports a device removal on the way; the result itself
    // comes back unchanged and is tested below.
    const HRESULT result = core->check(core->device->CreateGraphicsPipelineState(
        &desc, IID_ID3D12PipelineState, impl->pipeline.put()));
    if (FAILED(result)) {
        call_error("CreateGraphicsPipelineState", result);
        return Error{ErrorKind::internal, fmt::format("create_render_pipeline '{}': the driver "
                                                      "refused the pipeline",
                                                      d.label)};
    }
    auto state = std::make_shared<detail::RenderPipelineState>();
    // The public state holds the layout too, so a derived one stays reachable through the
    // pipeline.
    state->layout = layout.state_;
    state->color_formats = impl->color_formats;
    state->depth_format = impl->depth_format;
    state->samples = samples;
    state->vertex_buffers = d.vertex.buffers;
    // Must follow the lines that read `impl`, since the move leaves it null.
    state->other = std::move(impl);
    gpu::RenderPipeline pipeline;
    pipeline.state_ = std::move(state);
    return pipeline;
}

}  // namespace kavrel::gpu::d3d12
