// The queue: submissions, buffer and texture writes through staging memory.

#include <algorithm>
#include <cstring>

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::invalid;

namespace detail {

// Turns writes into copy commands in the device's upload command buffer and submits them along
// with the caller's command buffers. A direct write takes a staging chunk, fills it, records the
// copy and a full barrier, then moves the chunk to `upload_staging` and the destination to
// `upload_keep`. A staged write splits this in two: `write_buffer_with` hands out the chunk, and
// `StagedWriteState::finish` records the copy later. Recording happens under the core's mutex, and
// a chunk that gets no command buffer goes back to `free_staging`. Queue calls on a device of the
// other back end are forwarded before anything else.
Status stage_buffer_write(const std::shared_ptr<BufferState>& buffer, std::uint64_t offset,
                          std::span<const std::byte> data) {
    auto& core = *buffer->core;
    std::lock_guard lock(core.mutex);
    if (core.destroyed) return Error{ErrorKind::device_lost, "the device is destroyed"};
    auto chunk = core.take_staging(data.size());
    if (!chunk) return chunk.error();
    auto commands = core.upload_commands();
    if (!commands) {
        core.free_staging.push_back(chunk.value());
        return commands.error();
    }
    std::memcpy(chunk->data, data.data(), data.size());
    VkBufferCopy region{0, offset, data.size()};
    core.vk.vkCmdCopyBuffer(commands.value(), chunk->buffer, buffer->buffer, 1, &region);
    full_barrier(core, commands.value());
    core.upload_staging.push_back(chunk.value());
    core.upload_keep.push_back(buffer);
    return {};
}

// Records the copy at the time of this call, so the write takes its place among the other uploads
// when it is finished, not when it was handed out.
void StagedWriteState::finish() {
    if (other) return other->finish();
    if (done) return;
    // Set before the work, so an explicit finish followed by the destructor records one copy and
    // gives the chunk away once.
    done = true;
    std::lock_guard lock(core->mutex);
    auto commands = core->upload_commands();
    if (!commands || core->destroyed) {
        // Without a copy the GPU never reads the chunk, so it can be reused at once. The write is
        // dropped without an error, as this function returns nothing.
        core->free_staging.push_back(chunk);
        return;
    }
    VkBufferCopy region{0, offset, size};
    core->vk.vkCmdCopyBuffer(commands.value(), chunk.buffer, buffer->buffer, 1, &region);
    full_barrier(*core, commands.value());
    core->upload_staging.push_back(chunk);
    core->upload_keep.push_back(buffer);
}

}  // namespace detail

namespace {

// Checks a buffer write's range and alignment; logs and returns the fault.
Status check_buffer_write(const Queue& queue, const Buffer& buffer, std::uint64_t offset,
                          std::uint64_t size, std::string_view call) {
    if (!buffer) return invalid(fmt::format("{}: no buffer", call));
    const auto& state = *buffer.state_;
    if (state.core != queue.state_->core) {
        return invalid(
            fmt::format("{} '{}': the buffer belongs to another device", call, state.label));
    }
    // A buffer in any map state but unmapped counts as mapped here, which includes one whose
    // mapping is still pending.
    if (auto fault =
            detail::buffer_write_fault(state.usage, state.size, state.destroyed,
                                       buffer.map_state() != MapState::unmapped, offset, size)) {
        return invalid(fmt::format("{} '{}': {}", call, state.label, *fault));
    }
    return {};
}

}  // namespace

void Queue::submit(std::vector<CommandBuffer> buffers) {
    submit(std::span<CommandBuffer>(buffers));
}

void Queue::submit(std::initializer_list<CommandBuffer> buffers) {
    // Elements of an initializer list are const, while the span overload needs mutable handles,
    // hence the copy into a vector.
    submit(std::vector<CommandBuffer>(buffers));
}

void Queue::submit(std::span<CommandBuffer> buffers) {
    if (state_->other) return state_->other->submit(buffers);
    auto& core = *state_->core;
    // The whole batch is checked before the loop below marks anything, so one bad command buffer
    // rejects the call and leaves the others submittable.
    for (const auto& buffer : buffers) {
        if (!buffer || buffer.state_->core != state_->core) {
            invalid("submit: a command buffer is missing or belongs to another device");
            return;
        }
        if (buffer.state_->submitted) {
            invalid("submit: a command buffer was submitted before");
            return;
        }
    }
    std::lock_guard lock(core.mutex);
    if (core.destroyed) return;
    std::vector<VkCommandBuffer> handles;
    std::vector<std::shared_ptr<void>> keep;
    std::vector<VkSemaphore> waits, signals;
    std::vector<std::shared_ptr<detail::FrameSync>> frames;
    for (auto& buffer : buffers) {
        auto& state = *buffer.state_;
        state.submitted = true;
        handles.push_back(state.buffer);
        for (auto& frame : state.frames) {
            // A frame's acquire semaphore may be waited on once per acquire. `acquire_waited`
            // covers earlier submissions and the search covers this one: two command buffers
            // drawing to the same frame add a single wait.
            if (!frame->acquire_waited &&
                std::find(frames.begin(), frames.end(), frame) == frames.end()) {
                waits.push_back(frame->acquire);
            }
            frames.push_back(frame);
            keep.push_back(frame);
        }
        // The submission shares ownership of the command buffer's state, so the caller may drop
        // its handle while the GPU still runs it.
        keep.push_back(buffer.state_);
    }
    // `signals` stays empty here. An empty batch still gets this far, so it can carry recorded
    // uploads to the queue.
    if (!core.submit_locked(std::move(handles), std::move(keep), waits, signals)) return;
    // Only work that reached the queue draws the frames (present() relies on it for the layout).
    for (auto& frame : frames) {
        frame->acquire_waited = true;
        frame->drawn = true;
    }
}

Status Queue::write_buffer(const Buffer& buffer, std::uint64_t offset,
                           std::span<const std::byte> data) {
    if (state_->other) return state_->other->write_buffer(buffer, offset, data);
    if (auto status = check_buffer_write(*this, buffer, offset, data.size(), "write_buffer");
        !status) {
        return status;
    }
    // Comes after the check, so an empty write with a bad offset or a mapped buffer is still
    // reported.
    if (data.empty()) return {};
    return detail::stage_buffer_write(buffer.state_, offset, data);
}

std::optional<StagedWrite> Queue::write_buffer_with(const Buffer& buffer, std::uint64_t offset,
                                                    std::uint64_t size) {
    if (state_->other) return state_->other->write_buffer_with(buffer, offset, size);
    if (!check_buffer_write(*this, buffer, offset, size, "write_buffer_with")) return std::nullopt;
    // Unlike `write_buffer`, a size of 0 is refused, since there would be no memory to hand out.
    if (size == 0) {
        invalid("write_buffer_with: size 0");
        return std::nullopt;
    }
    auto& core = *state_->core;
    std::lock_guard lock(core.mutex);
    if (core.destroyed) return std::nullopt;
    auto chunk = core.take_staging(size);
    if (!chunk) return std::nullopt;
    // From here the chunk belongs to the staged write alone and is in none of the core's lists
    // until `finish` files it. The lock ends with this call, so the caller fills the memory
    // without holding up the queue.
    auto state = std::make_unique<detail::StagedWriteState>();
    state->core = state_->core;
    state->buffer = buffer.state_;
    state->offset = offset;
    state->chunk = chunk.value();
    state->size = size;
    return StagedWrite(std::move(state));
}

StagedWrite::StagedWrite(std::unique_ptr<detail::StagedWriteState> state)
    : state_(std::move(state)) {}
// Moving empties the source's pointer, so its destructor finds nothing to finish.
StagedWrite::StagedWrite(StagedWrite&&) noexcept = default;
StagedWrite& StagedWrite::operator=(StagedWrite&& other) noexcept {
    if (this != &other) {
        // The write held so far is finished before it is replaced; otherwise its chunk and its
        // data would be lost.
        if (state_) state_->finish();
        state_ = std::move(other.state_);
    }
    return *this;
}
StagedWrite::~StagedWrite() {
    if (state_) state_->finish();
}
// Points straight into staging memory. Fill it before `finish`, because afterwards the chunk is
// queued for the GPU or free for another write.
std::span<std::byte> StagedWrite::data() {
    if (state_->other) return state_->other->data();
    return {state_->chunk.data, static_cast<std::size_t>(state_->size)};
}
void StagedWrite::finish() { state_->finish(); }

Status Queue::write_texture(const TexelCopyTextureInfo& destination,
                            std::span<const std::byte> data, const TexelCopyBufferLayout& layout,
                            const Extent3d& size) {
    if (state_->other) return state_->other->write_texture(destination, data, layout, size);
    if (!destination.texture) return invalid("write_texture: no texture");
    auto& texture = *destination.texture.state_;
    const auto& d = texture.descriptor;
    auto& core = *state_->core;
    if (texture.core != state_->core) {
        return invalid(
            fmt::format("write_texture '{}': the texture belongs to another device", d.label));
    }
    if (auto status = detail::check_texture_write(d, texture.destroyed, destination, data.size(),
                                                  layout, size);
        !status) {
        return status;
    }
    // Past the check, an extent with a zero side has nothing to copy, so no staging memory is
    // taken.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
    const std::uint32_t texel = detail::texel_size(d.format);
    const auto& o = destination.origin;
    // Bytes of real texels in a row, without the caller's padding: 100 texels of 4 bytes make 400.
    // Widening first keeps the product in 64 bits.
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    const std::uint64_t bytes_per_row =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);

    std::lock_guard lock(core.mutex);
    if (core.destroyed) return Error{ErrorKind::device_lost, "the device is destroyed"};
    // Staging holds the rows without gaps, so its size depends on the extent and not on the
    // caller's layout.
    const std::uint64_t packed = row * size.height * size.depth_or_array_layers;
    auto chunk = core.take_staging(packed);
    if (!chunk) return chunk.error();
    auto commands = core.upload_commands();
    if (!commands) {
        core.free_staging.push_back(chunk.value());
        return commands.error();
    }
    std::byte* target = chunk->data;
    for (std::uint32_t z = 0; z < size.depth_or_array_layers; ++z) {
        for (std::uint32_t y = 0; y < size.height; ++y) {
            // Skips the padding between source rows and images. With 512 bytes per row, 10 rows
            // per image and offset 0, row 2 of layer 1 starts at (1 * 10 + 2) * 512 = 6144.
            std::memcpy(target,
                        data.data() + layout.offset + (z * rows_per_image + y) * bytes_per_row,
                        row);
            target += row;
        }
    }
    // The region's buffer side is zero, which Vulkan reads as tightly packed from offset 0. That
    // is why the rows were repacked above.
    const VkBufferImageCopy region = detail::image_copy_region(d, destination.mip_level, o, size);
    core.vk.vkCmdCopyBufferToImage(commands.value(), chunk->buffer, texture.image,
                                   VK_IMAGE_LAYOUT_GENERAL, 1, &region);
    detail::full_barrier(core, commands.value());
    core.upload_staging.push_back(chunk.value());
    core.upload_keep.push_back(destination.texture.state_);
    return {};
}

}  // namespace kavrel::gpu
