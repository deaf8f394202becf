// Direct3D 12 command encoders, render passes (barriers around attachments, clears, resolves)
// and texture-to-buffer copies.

#include <algorithm>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Records Direct3D 12 work into one command list per encoder and checks each request on the CPU
// first. A render pass moves its attachments out of their rest states, records draws through the
// encoder's list and puts everything back in end(), so between passes and copies a texture is at
// rest. Bad input never throws: fail() logs it and marks the encoder, recording goes on, and
// finish() then returns an error in place of a command buffer. Bindings set on a pass are only
// remembered; ready_to_draw() compares them with the pipeline and binds what changed. Each object
// used is added to the command buffer's keep list, and pass_open stops copies, passes and finish()
// from overlapping an open pass.
template <typename Impl, typename Handle>
std::shared_ptr<Impl> impl_of(const Handle& handle) {
    if (!handle || !handle.state_->other) return nullptr;
    return std::static_pointer_cast<Impl>(handle.state_->other);
}

// A vertex or index range as the caller set it. A null buffer marks a slot that was never set, and
// size is the resolved byte count, never whole_size, so draws can compare against it directly.
struct BoundBuffer {
    std::shared_ptr<BufferImpl> buffer;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
};

// State of one pass. begin_render_pass() fills the attachment fields, the setters fill the
// bindings, and end() consumes resolves and restores. A pass that was refused is the same object
// with ended already true.
struct RenderPassImpl : backend::RenderPass {
    // Shared ownership, so the encoder and its command list stay alive as long as the pass does.
    std::shared_ptr<CommandEncoderImpl> encoder;
    // Size shared by all attachments, taken from the first one checked. Viewports and scissors are
    // validated against it.
    std::uint32_t width = 0, height = 0;
    // Formats and sample count must equal the pipeline's exactly, in the same order, or
    // set_pipeline() refuses it.
    std::vector<TextureFormat> color_formats;
    TextureFormat depth_format = TextureFormat::undefined;
    std::uint32_t samples = 1;
    std::shared_ptr<RenderPipelineImpl> pipeline;
    std::vector<std::shared_ptr<BindGroupImpl>> groups;
    // Runs parallel to groups and must be resized with it. True means the descriptor tables of
    // that group still have to be put on the command list before the next draw.
    std::vector<bool> groups_dirty;
    std::vector<BoundBuffer> vertex_buffers;
    // One flag for all slots: when it is set, the next draw rebinds every slot the pipeline uses,
    // not just the changed one.
    bool vertex_buffers_dirty = true;
    BoundBuffer index_buffer;
    IndexFormat index_format = IndexFormat::undefined;
    // What end() does: resolves, then the attachments back to rest.
    struct Resolve {
        std::shared_ptr<TextureImpl> source, target;
        DXGI_FORMAT format;
    };
    std::vector<Resolve> resolves;
    struct Restore {
        std::shared_ptr<TextureImpl> texture;
        // The state the texture holds while the pass is open, which end() uses as the "before"
        // state of the barrier back to rest.
        D3D12_RESOURCE_STATES during;
    };
    std::vector<Restore> restores;
    bool ended = false;

    ID3D12GraphicsCommandList* list() const { return encoder->commands->list.get(); }
    void fail(std::string message) { encoder->fail(std::move(message)); }
    // Guards each setter and draw. A call after end() is logged and dropped without marking the
    // encoder as failed, so it does not spoil finish(). It also makes a refused pass harmless to
    // use, since that one starts out ended.
    bool usable(std::string_view command) {
        if (ended) {
            log::error(log_target, "{}: the render pass has ended", command);
            return false;
        }
        return true;
    }
    // Checks that the pipeline, bind groups and vertex buffers fit together, then records the
    // bindings that are out of date. False means the failure is already reported and the draw must
    // be dropped.
    bool ready_to_draw(std::string_view command);

    void set_pipeline(const gpu::RenderPipeline& pipeline) override;
    void set_bind_group(std::uint32_t index, const gpu::BindGroup& group,
                        std::span<const std::uint32_t> dynamic_offsets) override;
    void set_vertex_buffer(std::uint32_t slot, const gpu::Buffer& buffer, std::uint64_t offset,
                           std::uint64_t size) override;
    void set_index_buffer(const gpu::Buffer& buffer, IndexFormat format, std::uint64_t offset,
                          std::uint64_t size) override;
    void set_viewport(float x, float y, float width, float height, float min_depth,
                      float max_depth) override;
    void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                          std::uint32_t height) override;
    void set_blend_constant(const Color& color) override;
    void set_stencil_reference(std::uint32_t reference) override;
    void draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
              std::uint32_t first_instance) override;
    void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                      std::uint32_t first_index, std::int32_t base_vertex,
                      std::uint32_t first_instance) override;
    void end() override;
};

}  // namespace

void record_transition(ID3D12GraphicsCommandList* list, ID3D12Resource* resource,
                       D3D12_RESOURCE_STATES from, D3D12_RESOURCE_STATES to) {
    // Direct3D 12 rejects a transition whose two states are equal, so a texture that already rests
    // in the wanted state needs no barrier.
    if (from == to) return;
    D3D12_RESOURCE_BARRIER barrier{};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    // The barrier covers all subresources, which fits the single rest state kept per texture: even
    // if a view shows one mip level, the whole texture moves and must move back as a whole.
    barrier.Transition = {resource, D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES, from, to};
    list->ResourceBarrier(1, &barrier);
}

// Only records that something went wrong. The caller must still return by itself, and the error
// reaches the user when finish() sees the flag.
void CommandEncoderImpl::fail(std::string message) {
    log::error(log_target, "encoder '{}': {}", label, message);
    failed = true;
}

void CommandEncoderImpl::transition(TextureImpl& texture, D3D12_RESOURCE_STATES from,
                                    D3D12_RESOURCE_STATES to) {
    record_transition(commands->list.get(), texture.resource.get(), from, to);
}

Result<gpu::CommandEncoder> DeviceImpl::create_command_encoder(
    const CommandEncoderDescriptor& descriptor) {
    if (core->is_destroyed()) return invalid("create_command_encoder: the device is destroyed");
    auto commands = std::make_shared<CommandBufferImpl>();
    commands->core = core;
    {
        // take_allocator() uses a free list shared with the completion thread and does not lock,
        // so the mutex is taken here. It is let go before the command list is created.
        std::lock_guard lock(core->mutex);
        auto allocator = core->take_allocator();
        if (!allocator) return allocator.error();
        commands->allocator = std::move(allocator.value());
    }
    // A new list starts out open for recording, so no Reset is needed. The allocator holds its
    // commands and must not be reset until the GPU is done with them, which is why both sit
    // together in the command buffer.
    const HRESULT result = core->check(core->device->CreateCommandList(
        0, D3D12_COMMAND_LIST_TYPE_DIRECT, commands->allocator.get(), nullptr,
        IID_ID3D12GraphicsCommandList, commands->list.put()));
    if (FAILED(result)) return call_error("CreateCommandList", result);
    // A list can have just one shader-visible heap of each kind bound. Both are set once here, and
    // the table handles that ready_to_draw() computes point into these two heaps.
    ID3D12DescriptorHeap* heaps[] = {core->views.get(), core->samplers.get()};
    commands->list->SetDescriptorHeaps(2, heaps);
    auto impl = std::make_shared<CommandEncoderImpl>();
    impl->core = core;
    impl->commands = std::move(commands);
    impl->label = descriptor.label;
    auto state = std::make_shared<detail::CommandEncoderState>();
    state->label = descriptor.label;
    state->other = std::move(impl);
    gpu::CommandEncoder encoder;
    encoder.state_ = std::move(state);
    return encoder;
}

Result<gpu::CommandBuffer> CommandEncoderImpl::finish() {
    // A successful finish() moves commands away, so a second call has to stop here before it
    // touches the list.
    if (finished) return invalid(fmt::format("finish '{}': the encoder is finished", label));
    finished = true;
    // Returns before commands is moved out, so the pass that is still open keeps a list it can
    // record into and end.
    if (pass_open) {
        fail("finish: a render pass is still open");
        return Error{ErrorKind::validation,
                     fmt::format("encoder '{}': a render pass is still open", label)};
    }
    // The list is closed before failed is looked at, so a failed encoder leaves a closed list too.
    // The validation error then wins over the result of Close, because it names the cause.
    const HRESULT result = core->check(commands->list->Close());
    if (failed) {
        return Error{ErrorKind::validation,
                     fmt::format("encoder '{}' recorded invalid commands", label)};
    }
    if (FAILED(result)) return call_error("ID3D12GraphicsCommandList::Close", result);
    auto state = std::make_shared<detail::CommandBufferState>();
    state->other = std::move(commands);
    gpu::CommandBuffer buffer;
    buffer.state_ = std::move(state);
    return buffer;
}

std::unique_ptr<backend::RenderPass> CommandEncoderImpl::begin_render_pass(
    const RenderPassDescriptor& descriptor) {
    auto pass = std::make_unique<RenderPassImpl>();
    pass->encoder = shared_from_this();
    auto& p = *pass;
    // Gives back a pass that is already ended, not null, so the caller can go on using it without
    // a check: the setters and draws are ignored and end() returns at once. It moves pass out, so
    // its result has to be returned immediately. Every refusal comes before the first barrier, so
    // a refused pass records nothing and leaves pass_open as it was.
    const auto refuse = [&](std::string message) {
        fail(fmt::format("begin_render_pass '{}': {}", descriptor.label, message));
        p.ended = true;
        return std::move(pass);
    };
    // Has to be the first check, since commands may already have been moved into a command buffer.
    if (finished) return refuse("the encoder is finished");
    if (pass_open) return refuse("another render pass is open");
    if (descriptor.color_attachments.size() > core->limits.max_color_attachments) {
        return refuse("too many colour attachments");
    }
    bool sized = false;
    // The first view sets the size of the pass and the later ones must equal it. With a colour
    // view of 800 by 600, a depth view of 800 by 601 is refused.
    const auto check_size = [&](const TextureViewImpl& view) {
        if (!sized) {
            p.width = view.width;
            p.height = view.height;
            sized = true;
            return true;
        }
        return view.width == p.width && view.height == p.height;
    };
    // Returns the reason a view cannot be attached, or an empty string if it can. It is also used
    // for resolve targets, which therefore need the render_attachment usage as well.
    const auto attachable = [&](const gpu::TextureView& view) -> std::string {
        if (!view) return "a missing view";
        auto impl = impl_of<TextureViewImpl>(view);
        // A texture of another device has to be caught here, because its resource and descriptor
        // handles mean nothing to this device's command list.
        if (!impl || impl->texture->core != core) return "a view of another device";
        const auto& texture = *impl->texture;
        if (texture.destroyed)
            return fmt::format("texture '{}' is destroyed", texture.descriptor.label);
        if (!any(texture.descriptor.usage & TextureUsage::render_attachment)) {
            return fmt::format("texture '{}' lacks the render_attachment usage",
                               texture.descriptor.label);
        }
        return {};
    };
    struct Clear {
        D3D12_CPU_DESCRIPTOR_HANDLE handle;
        float color[4];
    };
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> targets;
    // Clears are gathered during validation and recorded later, because a target can be cleared
    // only after its barrier to the render target state.
    std::vector<Clear> clears;
    // Held locally until the whole descriptor has passed, then moved to the command buffer. A
    // refused pass thus adds no references.
    std::vector<std::shared_ptr<void>> keep;
    for (std::size_t i = 0; i < descriptor.color_attachments.size(); ++i) {
        const auto& slot = descriptor.color_attachments[i];
        if (!slot) return refuse("gaps between colour attachments are not supported");
        if (auto why = attachable(slot->view); !why.empty()) {
            return refuse(fmt::format("colour attachment {}: {}", i, why));
        }
        auto view = impl_of<TextureViewImpl>(slot->view);
        const auto& texture = *view->texture;
        if (has_depth_aspect(view->format) || has_stencil_aspect(view->format)) {
            return refuse(fmt::format("colour attachment {} has a depth or stencil format", i));
        }
        if (!check_size(*view)) return refuse("attachments differ in size");
        if (slot->load_op == LoadOp::undefined || slot->store_op == StoreOp::undefined) {
            return refuse(fmt::format("colour attachment {} needs load and store operations", i));
        }
        if (slot->resolve_target) {
            if (auto why = attachable(*slot->resolve_target); !why.empty()) {
                return refuse(fmt::format("resolve target {}: {}", i, why));
            }
            auto resolve = impl_of<TextureViewImpl>(*slot->resolve_target);
            // Source and target must be, for example, a 4-sample and a 1-sample view, both 800 by
            // 600 and of one format. ResolveSubresource neither scales nor takes a source with a
            // single sample.
            if (texture.descriptor.sample_count == 1 ||
                resolve->texture->descriptor.sample_count != 1 || resolve->format != view->format ||
                resolve->width != view->width || resolve->height != view->height) {
                return refuse(
                    fmt::format("resolve target {} must be a single-sampled view of the "
                                "same format and size as a multisampled attachment",
                                i));
            }
            p.resolves.push_back({view->texture, resolve->texture, resolve->texture->view_format});
            keep.push_back(slot->resolve_target->state_);
        }
        targets.push_back(view->attachment_handle());
        if (slot->load_op == LoadOp::clear) {
            clears.push_back(
                {view->attachment_handle(),
                 {static_cast<float>(slot->clear_value.r), static_cast<float>(slot->clear_value.g),
                  static_cast<float>(slot->clear_value.b),
                  static_cast<float>(slot->clear_value.a)}});
        }
        // Only the attachment itself is put on this list. A resolve target stays at rest during
        // the pass, and end() moves it just around its resolve.
        p.restores.push_back({view->texture, D3D12_RESOURCE_STATE_RENDER_TARGET});
        p.color_formats.push_back(view->format);
        // The first attachment has nothing to be compared with, as p.samples still holds its
        // default of 1. With samples 4 and then 1, the second is refused here.
        if (i > 0 && texture.descriptor.sample_count != p.samples) {
            return refuse("colour attachments differ in sample count");
        }
        p.samples = texture.descriptor.sample_count;
        keep.push_back(slot->view.state_);
    }
    std::optional<D3D12_CPU_DESCRIPTOR_HANDLE> depth_target;
    D3D12_CLEAR_FLAGS depth_clears{};
    float depth_clear = 1.0f;
    UINT8 stencil_clear = 0;
    // Depth comes after the colour loop, so its size and sample count are measured against what
    // the colour attachments have set.
    if (const auto& ds = descriptor.depth_stencil_attachment) {
        if (auto why = attachable(ds->view); !why.empty())
            return refuse(fmt::format("depth attachment: {}", why));
        auto view = impl_of<TextureViewImpl>(ds->view);
        const TextureFormat format = view->format;
        if (!has_depth_aspect(format) && !has_stencil_aspect(format)) {
            return refuse("the depth attachment has no depth or stencil format");
        }
        if (!check_size(*view)) return refuse("attachments differ in size");
        // Applies only if there are colour attachments. In a depth-only pass the depth texture
        // decides the sample count further down.
        if (!p.color_formats.empty() && view->texture->descriptor.sample_count != p.samples) {
            return refuse("the depth attachment's sample count differs");
        }
        // True as soon as either operation is given, so a format without depth is refused even if
        // only one of them was set by mistake.
        const bool depth_ops =
            ds->depth_load_op != LoadOp::undefined || ds->depth_store_op != StoreOp::undefined;
        const bool stencil_ops =
            ds->stencil_load_op != LoadOp::undefined || ds->stencil_store_op != StoreOp::undefined;
        // A read-only aspect may leave its operations undefined. A writable one needs both load
        // and store.
        if (has_depth_aspect(format) && !ds->depth_read_only &&
            (ds->depth_load_op == LoadOp::undefined || ds->depth_store_op == StoreOp::undefined)) {
            return refuse("the depth aspect needs load and store operations");
        }
        if (!has_depth_aspect(format) && depth_ops)
            return refuse("depth operations on a format without depth");
        if (has_stencil_aspect(format) && !ds->stencil_read_only &&
            (ds->stencil_load_op == LoadOp::undefined ||
             ds->stencil_store_op == StoreOp::undefined)) {
            return refuse("the stencil aspect needs load and store operations");
        }
        if (!has_stencil_aspect(format) && stencil_ops) {
            return refuse("stencil operations on a format without stencil");
        }
        // Checked whether or not the pass clears depth, so a bad value is refused even with
        // another load operation.
        if (ds->depth_clear_value < 0.0f || ds->depth_clear_value > 1.0f) {
            return refuse("the depth clear value must lie in 0..1");
        }
        if (ds->depth_load_op == LoadOp::clear) depth_clears |= D3D12_CLEAR_FLAG_DEPTH;
        if (ds->stencil_load_op == LoadOp::clear) depth_clears |= D3D12_CLEAR_FLAG_STENCIL;
        depth_clear = ds->depth_clear_value;
        // Stencil has eight bits, so only the low byte is kept: 300 clears to 44.
        stencil_clear = static_cast<UINT8>(ds->stencil_clear_value);
        depth_target = view->attachment_handle();
        p.depth_format = format;
        if (p.color_formats.empty()) p.samples = view->texture->descriptor.sample_count;
        p.restores.push_back({view->texture, D3D12_RESOURCE_STATE_DEPTH_WRITE});
        keep.push_back(ds->view.state_);
    }
    // Neither a colour nor a depth view has set a size, so there is nothing to derive the viewport
    // and scissor from.
    if (!sized) return refuse("a render pass needs an attachment");

    // First commands of the pass. All checks lie above this line, and every barrier recorded here
    // is matched by one in end(), so a new check that can refuse belongs above it.
    for (const auto& restore : p.restores) {
        transition(*restore.texture, restore.texture->rest, restore.during);
    }
    auto* list = commands->list.get();
    // The handles are passed as a list, not as one contiguous range, since each view has its own
    // descriptor. Without a depth attachment the last argument is null; with depth only, the
    // target count is 0.
    list->OMSetRenderTargets(static_cast<UINT>(targets.size()), targets.data(), FALSE,
                             depth_target ? &*depth_target : nullptr);
    for (const auto& clear : clears)
        list->ClearRenderTargetView(clear.handle, clear.color, 0, nullptr);
    // depth_clears may hold the depth bit, the stencil bit or both. With neither there is nothing
    // to clear and the contents are loaded as they are.
    if (depth_target && depth_clears) {
        list->ClearDepthStencilView(*depth_target, depth_clears, depth_clear, stencil_clear, 0,
                                    nullptr);
    }
    for (auto& item : keep) commands->keep.push_back(std::move(item));
    // Set only once the pass is fully begun. end() clears it, and until then copies, another pass
    // and finish() are refused.
    pass_open = true;
    // WebGPU's defaults: the whole target as viewport and scissor. Direct3D's clip space has
    // WebGPU's y axis, so no flip.
    const D3D12_VIEWPORT viewport{0, 0, static_cast<float>(p.width), static_cast<float>(p.height),
                                  0, 1};
    list->RSSetViewports(1, &viewport);
    const D3D12_RECT scissor{0, 0, static_cast<LONG>(p.width), static_cast<LONG>(p.height)};
    list->RSSetScissorRects(1, &scissor);
    // Blend factor and stencil reference belong to the command list and outlive a pass, so they
    // are reset here. Otherwise a second pass on this encoder would inherit the values of the
    // first.
    const float blend[4] = {0, 0, 0, 0};
    list->OMSetBlendFactor(blend);
    list->OMSetStencilRef(0);
    return pass;
}

void RenderPassImpl::end() {
    // Makes a second end() harmless, and lets a refused pass be ended without touching barriers or
    // the pass_open flag of another pass.
    if (ended) return;
    ended = true;
    auto* commands = list();
    // Resolves run while the attachments are still in their pass states. The source goes from
    // render target to resolve source and back again, because the restore loop below names render
    // target as its "before" state.
    for (const auto& resolve : resolves) {
        record_transition(commands, resolve.source->resource.get(),
                          D3D12_RESOURCE_STATE_RENDER_TARGET, D3D12_RESOURCE_STATE_RESOLVE_SOURCE);
        // The target was left at rest for the whole pass, so its barriers start and finish at rest
        // and it needs no entry in restores.
        record_transition(commands, resolve.target->resource.get(), resolve.target->rest,
                          D3D12_RESOURCE_STATE_RESOLVE_DEST);
        commands->ResolveSubresource(resolve.target->resource.get(), 0,
                                     resolve.source->resource.get(), 0, resolve.format);
        record_transition(commands, resolve.target->resource.get(),
                          D3D12_RESOURCE_STATE_RESOLVE_DEST, resolve.target->rest);
        record_transition(commands, resolve.source->resource.get(),
                          D3D12_RESOURCE_STATE_RESOLVE_SOURCE, D3D12_RESOURCE_STATE_RENDER_TARGET);
    }
    // Undoes the barriers of begin_render_pass(). The next pass or copy takes rest as its starting
    // state, so leaving one out would make the following barrier name a wrong state.
    for (const auto& restore : restores) {
        encoder->transition(*restore.texture, restore.during, restore.texture->rest);
    }
    encoder->pass_open = false;
}

void RenderPassImpl::set_pipeline(const gpu::RenderPipeline& handle) {
    if (!usable("set_pipeline")) return;
    auto impl = impl_of<RenderPipelineImpl>(handle);
    if (!impl || impl->core != encoder->core)
        return fail("set_pipeline: no pipeline of this device");
    // A Direct3D 12 pipeline has its target formats and sample count built in, so a mismatch has
    // to be refused here, before a draw can use it.
    if (impl->color_formats != color_formats || impl->depth_format != depth_format ||
        impl->samples != samples) {
        return fail("set_pipeline: the pipeline's targets differ from the pass's attachments");
    }
    auto* commands = list();
    // The root signature goes on the list now, while descriptor tables and vertex buffers wait for
    // the next draw. Setters may therefore be called before or after set_pipeline().
    commands->SetGraphicsRootSignature(impl->layout->root_signature.get());
    commands->SetPipelineState(impl->pipeline.get());
    commands->IASetPrimitiveTopology(impl->topology);
    pipeline = impl;
    // A new root signature forgets the tables and vertex strides may differ.
    std::fill(groups_dirty.begin(), groups_dirty.end(), true);
    vertex_buffers_dirty = true;
    // The arrays only ever grow. Groups set earlier stay where they are, and added slots are null,
    // which ready_to_draw() reports as not set.
    const std::size_t needed = impl->layout->groups.size();
    if (groups.size() < needed) {
        groups.resize(needed);
        groups_dirty.resize(needed, true);
    }
    encoder->commands->keep.push_back(handle.state_);
}

void RenderPassImpl::set_bind_group(std::uint32_t index, const gpu::BindGroup& handle,
                                    std::span<const std::uint32_t> dynamic_offsets) {
    if (!usable("set_bind_group")) return;
    // Checked before the arrays are resized, so the device limit also bounds how far they can
    // grow.
    if (index >= encoder->core->limits.max_bind_groups)
        return fail(fmt::format("set_bind_group: index {} exceeds the limit", index));
    auto impl = impl_of<BindGroupImpl>(handle);
    if (!impl || impl->core != encoder->core)
        return fail("set_bind_group: no bind group of this device");
    // Bindings with dynamic offsets do not exist here, so the list has to be empty.
    if (!dynamic_offsets.empty()) {
        return fail(fmt::format("set_bind_group: {} dynamic offsets for 0 dynamic bindings",
                                dynamic_offsets.size()));
    }
    // Setting index 3 on an empty pass makes four slots, of which 0 to 2 stay null until they are
    // set. A null slot matters only if the pipeline needs that group.
    if (groups.size() <= index) {
        groups.resize(index + 1);
        groups_dirty.resize(index + 1, true);
    }
    groups[index] = impl;
    groups_dirty[index] = true;
    encoder->commands->keep.push_back(handle.state_);
}

void RenderPassImpl::set_vertex_buffer(std::uint32_t slot, const gpu::Buffer& handle,
                                       std::uint64_t offset, std::uint64_t size) {
    if (!usable("set_vertex_buffer")) return;
    if (slot >= encoder->core->limits.max_vertex_buffers)
        return fail("set_vertex_buffer: slot out of range");
    auto b = impl_of<BufferImpl>(handle);
    if (!b || b->core != encoder->core) return fail("set_vertex_buffer: no buffer of this device");
    if (!any(b->usage & BufferUsage::vertex))
        return fail(fmt::format("set_vertex_buffer: buffer '{}' lacks the vertex usage", b->label));
    // whole_size means from offset to the end of the buffer: offset 40 in a buffer of 100 bytes
    // gives 60. With an offset past the end the unsigned subtraction would wrap, so size becomes 0
    // and the next check refuses the offset.
    if (size == whole_size) size = offset <= b->size ? b->size - offset : 0;
    // The order counts: offset is known to be within the buffer before it is subtracted, so the
    // last test cannot wrap. Comparing this way also avoids the overflow that offset + size could
    // have.
    if (offset % 4 != 0 || offset > b->size || size > b->size - offset) {
        return fail(fmt::format("set_vertex_buffer: range {}+{} is outside buffer '{}' of {} bytes",
                                offset, size, b->label, b->size));
    }
    // Nothing goes on the command list yet, because the view needs a stride and that belongs to
    // the pipeline.
    if (vertex_buffers.size() <= slot) vertex_buffers.resize(slot + 1);
    vertex_buffers[slot] = {b, offset, size};
    vertex_buffers_dirty = true;
    encoder->commands->keep.push_back(handle.state_);
}

void RenderPassImpl::set_index_buffer(const gpu::Buffer& handle, IndexFormat format,
                                      std::uint64_t offset, std::uint64_t size) {
    if (!usable("set_index_buffer")) return;
    auto b = impl_of<BufferImpl>(handle);
    if (!b || b->core != encoder->core) return fail("set_index_buffer: no buffer of this device");
    if (!any(b->usage & BufferUsage::index))
        return fail(fmt::format("set_index_buffer: buffer '{}' lacks the index usage", b->label));
    if (format != IndexFormat::uint16 && format != IndexFormat::uint32)
        return fail("set_index_buffer: no index format");
    // The offset has to be a multiple of the index size: 6 is accepted for uint16 and refused for
    // uint32.
    const std::uint64_t index_size = format == IndexFormat::uint16 ? 2 : 4;
    if (size == whole_size) size = offset <= b->size ? b->size - offset : 0;
    if (offset % index_size != 0 || offset > b->size || size > b->size - offset) {
        return fail(fmt::format("set_index_buffer: range {}+{} is outside buffer '{}' of {} bytes",
                                offset, size, b->label, b->size));
    }
    index_buffer = {b, offset, size};
    index_format = format;
    // An index buffer needs nothing from the pipeline, so unlike vertex buffers it is bound right
    // away and has no dirty flag.
    const D3D12_INDEX_BUFFER_VIEW view{
        b->resource->GetGPUVirtualAddress() + offset, static_cast<UINT>(size),
        format == IndexFormat::uint16 ? DXGI_FORMAT_R16_UINT : DXGI_FORMAT_R32_UINT};
    list()->IASetIndexBuffer(&view);
    encoder->commands->keep.push_back(handle.state_);
}

void RenderPassImpl::set_viewport(float x, float y, float w, float h, float min_depth,
                                  float max_depth) {
    if (!usable("set_viewport")) return;
    // Checked against the size of the pass; a fault comes back as text and leaves the previous
    // viewport in force.
    if (auto fault = detail::viewport_fault(x, y, w, h, min_depth, max_depth, width, height)) {
        return fail(*fault);
    }
    const D3D12_VIEWPORT viewport{x, y, w, h, min_depth, max_depth};
    list()->RSSetViewports(1, &viewport);
}

void RenderPassImpl::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t w,
                                      std::uint32_t h) {
    if (!usable("set_scissor_rect")) return;
    if (auto fault = detail::scissor_fault(x, y, w, h, width, height)) return fail(*fault);
    // A D3D12_RECT holds corners, not a size, and right and bottom are exclusive: x 10 and w 100
    // give left 10 and right 110.
    const D3D12_RECT rect{static_cast<LONG>(x), static_cast<LONG>(y), static_cast<LONG>(x + w),
                          static_cast<LONG>(y + h)};
    list()->RSSetScissorRects(1, &rect);
}

void RenderPassImpl::set_blend_constant(const Color& color) {
    if (!usable("set_blend_constant")) return;
    const float constants[4] = {static_cast<float>(color.r), static_cast<float>(color.g),
                                static_cast<float>(color.b), static_cast<float>(color.a)};
    list()->OMSetBlendFactor(constants);
}

void RenderPassImpl::set_stencil_reference(std::uint32_t reference) {
    if (!usable("set_stencil_reference")) return;
    list()->OMSetStencilRef(reference);
}

bool RenderPassImpl::ready_to_draw(std::string_view command) {
    // This check has to come first, as everything below reads the pipeline's layout.
    if (!pipeline) {
        fail(fmt::format("{}: no pipeline is set", command));
        return false;
    }
    const auto& needed = pipeline->layout->groups;
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (i >= groups.size() || !groups[i]) {
            fail(fmt::format("{}: bind group {} is not set", command, i));
            return false;
        }
        const auto& have = *groups[i]->layout;
        // A group made from another layout object is accepted if that layout is equivalent: same
        // number of entries, then binding and type equal pair by pair, and visible to at least the
        // stages the pipeline asks for. Entries are compared by position, so both layouts have to
        // list them in the same order.
        bool matches =
            groups[i]->layout == needed[i] || have.entries.size() == needed[i]->entries.size();
        for (std::size_t e = 0; matches && e < have.entries.size(); ++e) {
            matches = have.entries[e].binding == needed[i]->entries[e].binding &&
                      have.slots[e].type == needed[i]->slots[e].type &&
                      contains(have.entries[e].visibility, needed[i]->entries[e].visibility);
        }
        if (!matches) {
            fail(fmt::format("{}: bind group {} does not match the pipeline's layout", command, i));
            return false;
        }
    }
    // Only the slots the pipeline declares are needed. Buffers in higher slots are left alone and
    // do no harm.
    for (std::size_t slot = 0; slot < pipeline->vertex_buffers.size(); ++slot) {
        if (slot >= vertex_buffers.size() || !vertex_buffers[slot].buffer) {
            fail(fmt::format("{}: vertex buffer {} is not set", command, slot));
            return false;
        }
    }
    auto* commands = list();
    const auto& core = *encoder->core;
    // All checks are done, so recording can start. A dirty flag is cleared only after its tables
    // are set, and a draw refused above leaves every flag as it was.
    for (std::size_t i = 0; i < needed.size(); ++i) {
        if (!groups_dirty[i]) continue;
        const auto& group = *groups[i];
        // A negative parameter means the layout has no view table for this group, and likewise for
        // samplers below. A group may thus bind two tables, one or none.
        if (const int parameter = pipeline->layout->view_parameter[i]; parameter >= 0) {
            commands->SetGraphicsRootDescriptorTable(static_cast<UINT>(parameter),
                                                     core.views.gpu(group.views.offset));
        }
        if (const int parameter = pipeline->layout->sampler_parameter[i]; parameter >= 0) {
            commands->SetGraphicsRootDescriptorTable(static_cast<UINT>(parameter),
                                                     core.samplers.gpu(group.samplers.offset));
        }
        groups_dirty[i] = false;
    }
    if (vertex_buffers_dirty) {
        // Strides come from the pipeline, so vertex buffers are bound once both are known.
        std::vector<D3D12_VERTEX_BUFFER_VIEW> views;
        // Indexing vertex_buffers is within bounds because the check above found a buffer for each
        // of these slots. The views are contiguous from slot 0, so a single call binds them all.
        for (std::size_t slot = 0; slot < pipeline->vertex_buffers.size(); ++slot) {
            const auto& bound = vertex_buffers[slot];
            views.push_back({bound.buffer->resource->GetGPUVirtualAddress() + bound.offset,
                             static_cast<UINT>(bound.size),
                             static_cast<UINT>(pipeline->vertex_buffers[slot].array_stride)});
        }
        if (!views.empty()) {
            commands->IASetVertexBuffers(0, static_cast<UINT>(views.size()), views.data());
        }
        vertex_buffers_dirty = false;
    }
    return true;
}

void RenderPassImpl::draw(std::uint32_t vertex_count, std::uint32_t instance_count,
                          std::uint32_t first_vertex, std::uint32_t first_instance) {
    if (!usable("draw") || !ready_to_draw("draw")) return;
    // Checks that each bound range is long enough. A first vertex of 3 and 6 vertices read
    // elements 0 to 8, so with a stride of 20 the range must hold 9 * 20 = 180 bytes. Full strides
    // are counted, also for the last element.
    for (std::size_t slot = 0; slot < pipeline->vertex_buffers.size(); ++slot) {
        const auto& layout = pipeline->vertex_buffers[slot];
        // With stride 0 every vertex reads the same element, so the count says nothing about the
        // size needed.
        if (layout.array_stride == 0) continue;
        // Widened to 64 bits before adding, as first plus count can exceed 32 bits. Buffers
        // stepped per instance are measured by instances, the others by vertices.
        const std::uint64_t count = layout.step_mode == VertexStepMode::instance
                                        ? std::uint64_t{first_instance} + instance_count
                                        : std::uint64_t{first_vertex} + vertex_count;
        if (count * layout.array_stride > vertex_buffers[slot].size) {
            return fail(fmt::format("draw: {} elements do not fit vertex buffer {}", count, slot));
        }
    }
    list()->DrawInstanced(vertex_count, instance_count, first_vertex, first_instance);
}

void RenderPassImpl::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count,
                                  std::uint32_t first_index, std::int32_t base_vertex,
                                  std::uint32_t first_instance) {
    if (!usable("draw_indexed") || !ready_to_draw("draw_indexed")) return;
    if (!index_buffer.buffer) return fail("draw_indexed: no index buffer is set");
    const std::uint64_t index_size = index_format == IndexFormat::uint16 ? 2 : 4;
    // Counts in bytes of the bound range, not of the whole buffer: first index 6 and 30 uint16
    // indices need 36 * 2 = 72 bytes.
    if ((std::uint64_t{first_index} + index_count) * index_size > index_buffer.size) {
        return fail(fmt::format(
            "draw_indexed: indices {}..{} are outside the index buffer range of {} bytes",
            first_index, std::uint64_t{first_index} + index_count, index_buffer.size));
    }
    list()->DrawIndexedInstanced(index_count, instance_count, first_index, base_vertex,
                                 first_instance);
}

void CommandEncoderImpl::copy_texture_to_buffer(const TexelCopyTextureInfo& source,
                                                const TexelCopyBufferInfo& destination,
                                                const Extent3d& size) {
    const auto fail_with = [&](std::string message) {
        fail(fmt::format("copy_texture_to_buffer: {}", message));
    };
    if (finished) return fail_with("the encoder is finished");
    // A copy cannot go inside a pass, and the texture could be one of its attachments and so not
    // in the rest state that the barrier below starts from.
    if (pass_open) return fail_with("a render pass is open");
    auto texture = impl_of<TextureImpl>(source.texture);
    if (!texture || texture->core != core) return fail_with("no texture of this device");
    auto buffer = impl_of<BufferImpl>(destination.buffer);
    if (!buffer || buffer->core != core) return fail_with("no buffer of this device");
    if (auto fault = detail::texture_to_buffer_copy_fault(
            texture->descriptor, texture->destroyed, source, buffer->label, buffer->size,
            buffer->usage, buffer->destroyed, destination.layout, size)) {
        return fail_with(*fault);
    }
    // Comes after the validation, so an empty copy with bad arguments still fails, while a valid
    // one records nothing.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
    const auto& t = texture->descriptor;
    const auto& layout = destination.layout;
    if (layout.offset % D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT != 0) {
        return fail_with(
            fmt::format("a buffer offset of {} is not a multiple of 512, which "
                        "Direct3D 12 needs",
                        layout.offset));
    }
    const std::uint32_t texel = detail::texel_size(t.format);
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    // Direct3D 12 wants a row pitch that is a multiple of 256. If the caller gives none, the row
    // is rounded up: 400 bytes become (400 + 255) / 256 * 256 = 512.
    const std::uint64_t pitch =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>((row + 255) / 256 * 256));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
    // Array layers are separate subresources and need one copy each. A 3D texture keeps all its
    // slices in one subresource, so a single copy with a deeper box takes them all.
    const bool layered = t.dimension != TextureDimension::d3;
    auto* list = commands->list.get();
    transition(*texture, texture->rest, D3D12_RESOURCE_STATE_COPY_SOURCE);
    const auto& o = source.origin;
    for (std::uint32_t z = 0; z < (layered ? size.depth_or_array_layers : 1); ++z) {
        D3D12_TEXTURE_COPY_LOCATION target{};
        target.pResource = buffer->resource.get();
        target.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        // Each layer starts rows_per_image rows after the one before. With offset 512, pitch 512
        // and 64 rows, layer 1 begins at 512 + 512 * 64 = 33280.
        target.PlacedFootprint.Offset = layout.offset + z * pitch * rows_per_image;
        target.PlacedFootprint.Footprint = {texture->resource_format, size.width, size.height,
                                            layered ? 1 : size.depth_or_array_layers,
                                            static_cast<UINT>(pitch)};
        D3D12_TEXTURE_COPY_LOCATION from{};
        from.pResource = texture->resource.get();
        from.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // Subresources are numbered mip level first, then layer. With 5 mip levels, level 1 of
        // layer 2 is 1 + 2 * 5 = 11. For a 3D texture the index is just the mip level, and origin
        // z goes into the box.
        from.SubresourceIndex = source.mip_level + (layered ? o.z + z : 0) * t.mip_level_count;
        // The box is half open, so its far corner is origin plus size. For layers its depth is
        // always 0 to 1, since the layer was already chosen by the subresource index.
        const D3D12_BOX box{o.x,
                            o.y,
                            layered ? 0 : o.z,
                            o.x + size.width,
                            o.y + size.height,
                            layered ? 1 : o.z + size.depth_or_array_layers};
        list->CopyTextureRegion(&target, 0, 0, 0, &from, &box);
    }
    // Back to rest, which the next pass or copy on this texture takes as its starting state.
    transition(*texture, D3D12_RESOURCE_STATE_COPY_SOURCE, texture->rest);
    commands->keep.push_back(source.texture.state_);
    commands->keep.push_back(destination.buffer.state_);
}

}  // namespace kavrel::gpu::d3d12
