// The Direct3D 12 queue: submissions, buffer and texture writes through upload memory.

#include <algorithm>
#include <cstring>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Moves CPU data into GPU buffers and textures by way of staging memory, and hands recorded
// command buffers to the queue. A write checks its arguments first, then under the core's mutex
// takes a staging chunk, copies the bytes into it and records a GPU copy on the shared upload
// list. Chunk and target are then parked in upload_staging and upload_keep, because a command list
// holds no references of its own. Writes are therefore only recorded here, and go out with a later
// submit_locked call. A staged write splits this in two: the caller fills the chunk first, and
// finish() records the copy.
std::shared_ptr<BufferImpl> buffer_impl(const gpu::Buffer& buffer) {
    if (!buffer || !buffer.state_->other) return nullptr;
    return std::static_pointer_cast<BufferImpl>(buffer.state_->other);
}

// Shared gate of write_buffer and write_buffer_with. The order matters: the handle is tested
// before its state is read, and the device before the buffer's own fields, so a buffer of another
// device is reported as such and not as a range or usage fault. It runs before the core's mutex is
// taken.
Status check_buffer_write(const Core& core, const gpu::Buffer& buffer, std::uint64_t offset,
                          std::uint64_t size, std::string_view call) {
    if (!buffer) return invalid(fmt::format("{}: no buffer", call));
    const auto impl = buffer_impl(buffer);
    // The label comes from the handle's state in this branch, because impl may be null here.
    if (!impl || impl->core.get() != &core) {
        return invalid(fmt::format("{} '{}': the buffer belongs to another device", call,
                                   buffer.state_->label));
    }
    const auto& b = *impl;
    if (auto fault = detail::buffer_write_fault(
            b.usage, b.size, b.destroyed, impl->map_state() != MapState::unmapped, offset, size)) {
        return invalid(fmt::format("{} '{}': {}", call, b.label, *fault));
    }
    return {};
}

// Records a copy from staging memory into a buffer in the uploads (caller holds the lock).
void record_buffer_copy(ID3D12GraphicsCommandList* list, BufferImpl& buffer, const Staging& chunk,
                        std::uint64_t offset, std::uint64_t size) {
    // Default-heap buffers rest in COMMON between uses, so the copy is bracketed by barriers out
    // of that state and back. Resources in upload and readback heaps may not leave the state they
    // were created in, so they get no barriers.
    const bool common = buffer.heap == D3D12_HEAP_TYPE_DEFAULT;
    if (common) {
        record_transition(list, buffer.resource.get(), D3D12_RESOURCE_STATE_COMMON,
                          D3D12_RESOURCE_STATE_COPY_DEST);
    }
    // The source offset is 0 because every chunk serves a single write and is filled from its
    // start.
    list->CopyBufferRegion(buffer.resource.get(), offset, chunk.resource.get(), 0, size);
    if (common) {
        record_transition(list, buffer.resource.get(), D3D12_RESOURCE_STATE_COPY_DEST,
                          D3D12_RESOURCE_STATE_COMMON);
    }
}

// A write whose bytes the caller supplies after the call. It owns its staging chunk until finish()
// passes it on, and holds the core so that the mutex and the lists used there outlive the caller's
// device handle.
struct StagedWriteImpl : backend::StagedWrite {
    std::shared_ptr<Core> core;
    std::shared_ptr<BufferImpl> buffer;
    // The buffer handle's state, held until finish() adds it to upload_keep, so dropping the
    // handle in between does not end the target's life.
    std::shared_ptr<void> keep;
    std::uint64_t offset = 0;
    Staging chunk;
    std::uint64_t size = 0;
    bool done = false;

    std::span<std::byte> data() override { return {chunk.data, static_cast<std::size_t>(size)}; }
    // Records the copy at this moment, so its place among other writes follows the order of
    // finish() calls, not of write_buffer_with() calls. The done flag makes a second call a no-op;
    // without it the moved-from chunk would be queued again.
    void finish() override {
        if (done) return;
        done = true;
        std::lock_guard lock(core->mutex);
        auto list = core->upload_list();
        // Nothing can be recorded and finish() has no way to report it, so the write is dropped.
        // No GPU command refers to the chunk yet, so it can go straight back to the free list.
        if (!list || core->destroyed) {
            core->free_staging.push_back(std::move(chunk));
            return;
        }
        record_buffer_copy(list.value(), *buffer, chunk, offset, size);
        core->upload_staging.push_back(std::move(chunk));
        core->upload_keep.push_back(keep);
    }
};

}  // namespace

// Expects a checked range and does no validation itself. The mutex is held from taking the chunk
// to parking it, so no submission can slip in between the recorded copy and the entries that keep
// its memory alive.
Status stage_buffer_write(const std::shared_ptr<BufferImpl>& buffer,
                          const std::shared_ptr<void>& keep, std::uint64_t offset,
                          std::span<const std::byte> data) {
    auto& core = *buffer->core;
    std::lock_guard lock(core.mutex);
    if (core.destroyed) return Error{ErrorKind::device_lost, "the device is destroyed"};
    auto chunk = core.take_staging(data.size());
    if (!chunk) return chunk.error();
    auto list = core.upload_list();
    if (!list) {
        // The chunk was taken before the list was known to be available, so it must be given back
        // here or it would be lost to later writes.
        core.free_staging.push_back(std::move(chunk.value()));
        return list.error();
    }
    std::memcpy(chunk->data, data.data(), data.size());
    record_buffer_copy(list.value(), *buffer, chunk.value(), offset, data.size());
    core.upload_staging.push_back(std::move(chunk.value()));
    core.upload_keep.push_back(keep);
    return {};
}

// Works in two passes. The first checks the whole batch and changes nothing, so one bad entry
// leaves the other command buffers unsubmitted and usable. The second, under the mutex, marks them
// and collects what the submission needs.
void DeviceImpl::submit(std::span<gpu::CommandBuffer> buffers) {
    std::vector<std::shared_ptr<CommandBufferImpl>> impls;
    for (const auto& buffer : buffers) {
        auto impl =
            buffer ? std::static_pointer_cast<CommandBufferImpl>(buffer.state_->other) : nullptr;
        if (!impl || impl->core != core) {
            // submit returns nothing, so the value of invalid() is dropped and the whole batch is
            // abandoned.
            invalid("submit: a command buffer is missing or belongs to another device");
            return;
        }
        if (impl->submitted) {
            invalid("submit: a command buffer was submitted before");
            return;
        }
        impls.push_back(std::move(impl));
    }
    std::lock_guard lock(core->mutex);
    // A destroyed device ends the call before any command buffer is marked as submitted.
    if (core->destroyed) return;
    std::vector<ID3D12CommandList*> lists;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<Com<ID3D12CommandAllocator>> allocators;
    // Index i fits both containers: the first pass either added one impl for each entry of buffers
    // or returned.
    for (std::size_t i = 0; i < impls.size(); ++i) {
        auto& impl = *impls[i];
        impl.submitted = true;
        lists.push_back(impl.list.get());
        // The allocator's memory backs the recorded commands and may not be reset while the GPU
        // runs them, so ownership moves to the submission.
        allocators.push_back(std::move(impl.allocator));
        keep.push_back(buffers[i].state_);
    }
    core->submit_locked(std::move(lists), std::move(keep), std::move(allocators));
}

Status DeviceImpl::write_buffer(const gpu::Buffer& buffer, std::uint64_t offset,
                                std::span<const std::byte> data) {
    if (auto status = check_buffer_write(*core, buffer, offset, data.size(), "write_buffer");
        !status) {
        return status;
    }
    // Tested after the checks, so an empty write with a bad offset or usage still reports its
    // fault.
    if (data.empty()) return {};
    return stage_buffer_write(buffer_impl(buffer), buffer.state_, offset, data);
}

std::optional<gpu::StagedWrite> DeviceImpl::write_buffer_with(const gpu::Buffer& buffer,
                                                              std::uint64_t offset,
                                                              std::uint64_t size) {
    if (!check_buffer_write(*core, buffer, offset, size, "write_buffer_with")) return std::nullopt;
    // Unlike write_buffer, which accepts empty data, a staged write of size 0 is refused.
    if (size == 0) {
        invalid("write_buffer_with: size 0");
        return std::nullopt;
    }
    std::lock_guard lock(core->mutex);
    if (core->destroyed) return std::nullopt;
    auto chunk = core->take_staging(size);
    if (!chunk) return std::nullopt;
    auto impl = std::make_unique<StagedWriteImpl>();
    impl->core = core;
    impl->buffer = buffer_impl(buffer);
    impl->keep = buffer.state_;
    impl->offset = offset;
    impl->chunk = std::move(chunk.value());
    impl->size = size;
    auto state = std::make_unique<detail::StagedWriteState>();
    state->other = std::move(impl);
    return gpu::StagedWrite(std::move(state));
}

// Lays the caller's rows out again at D3D12's alignment in one staging chunk, then records copies
// of the chunk into the texture. The caller's row spacing and the staging row spacing are
// independent, which is why the bytes go row by row.
Status DeviceImpl::write_texture(const TexelCopyTextureInfo& destination,
                                 std::span<const std::byte> data,
                                 const TexelCopyBufferLayout& layout, const Extent3d& size) {
    if (!destination.texture) return invalid("write_texture: no texture");
    const auto& d = destination.texture.state_->descriptor;
    auto texture = std::static_pointer_cast<TextureImpl>(destination.texture.state_->other);
    if (!texture || texture->core != core) {
        return invalid(
            fmt::format("write_texture '{}': the texture belongs to another device", d.label));
    }
    if (auto status = detail::check_texture_write(d, texture->destroyed, destination, data.size(),
                                                  layout, size);
        !status) {
        return status;
    }
    // An empty extent counts as success, but only once the layout and range have been checked.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
    const std::uint32_t texel = detail::texel_size(d.format);
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    // An absent bytes_per_row means tightly packed rows, and an absent rows_per_image means layers
    // of exactly size.height rows.
    const std::uint64_t bytes_per_row =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
    // Rows lie 256 bytes apart in upload memory, layers 512.
    const std::uint64_t pitch = (row + D3D12_TEXTURE_DATA_PITCH_ALIGNMENT - 1) /
                                D3D12_TEXTURE_DATA_PITCH_ALIGNMENT *
                                D3D12_TEXTURE_DATA_PITCH_ALIGNMENT;
    const bool layered = d.dimension != TextureDimension::d3;
    // With 50 texels of 4 bytes, a row is 200 bytes and the pitch 256. Three rows take 768 bytes,
    // which an array layer rounds up to 1024, since each layer is a footprint of its own and needs
    // an aligned start. Slices of a 3D texture share one footprint, where they follow each other
    // at pitch times height, so they stay 768 apart; padding would shift every slice after the
    // first.
    const std::uint64_t layer_bytes =
        layered
            ? (pitch * size.height + D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT - 1) /
                  D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT * D3D12_TEXTURE_DATA_PLACEMENT_ALIGNMENT
            : pitch * size.height;
    std::lock_guard lock(core->mutex);
    if (core->destroyed) return Error{ErrorKind::device_lost, "the device is destroyed"};
    auto chunk = core->take_staging(layer_bytes * size.depth_or_array_layers);
    if (!chunk) return chunk.error();
    auto list = core->upload_list();
    if (!list) {
        core->free_staging.push_back(std::move(chunk.value()));
        return list.error();
    }
    for (std::uint32_t z = 0; z < size.depth_or_array_layers; ++z) {
        for (std::uint32_t y = 0; y < size.height; ++y) {
            // Only row bytes are copied, so padding in the source is never read. With
            // bytes_per_row 256 and rows_per_image 4, row 2 of layer 1 starts at layout.offset +
            // (4 + 2) * 256 = 1536 bytes past the offset.
            std::memcpy(chunk->data + z * layer_bytes + y * pitch,
                        data.data() + layout.offset + (z * rows_per_image + y) * bytes_per_row,
                        row);
        }
    }
    auto* commands = list.value();
    record_transition(commands, texture->resource.get(), texture->rest,
                      D3D12_RESOURCE_STATE_COPY_DEST);
    const auto& o = destination.origin;
    // Array layers are separate subresources and take one copy each. A 3D texture has one
    // subresource per mip level, so a single copy with the full depth in its footprint moves all
    // slices.
    for (std::uint32_t z = 0; z < (layered ? size.depth_or_array_layers : 1); ++z) {
        D3D12_TEXTURE_COPY_LOCATION source{};
        source.pResource = chunk->resource.get();
        source.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        source.PlacedFootprint.Offset = z * layer_bytes;
        source.PlacedFootprint.Footprint = {texture->resource_format, size.width, size.height,
                                            layered ? 1 : size.depth_or_array_layers,
                                            static_cast<UINT>(pitch)};
        D3D12_TEXTURE_COPY_LOCATION target{};
        target.pResource = texture->resource.get();
        target.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        // Subresources count through the mips of one layer before the next: mip 1 of layer 2 in a
        // texture with 4 mips is 1 + 2 * 4 = 9. For 3D textures origin.z is a depth offset instead
        // and goes into CopyTextureRegion.
        target.SubresourceIndex =
            destination.mip_level + (layered ? o.z + z : 0) * d.mip_level_count;
        commands->CopyTextureRegion(&target, o.x, o.y, layered ? 0 : o.z, &source, nullptr);
    }
    // Returning to the resting state is what lets the next recorder begin its own barrier from
    // texture->rest.
    record_transition(commands, texture->resource.get(), D3D12_RESOURCE_STATE_COPY_DEST,
                      texture->rest);
    core->upload_staging.push_back(std::move(chunk.value()));
    core->upload_keep.push_back(destination.texture.state_);
    return {};
}

}  // namespace kavrel::gpu::d3d12
