// Buffers: creation (also with contents), asynchronous mapping and mapped ranges.

#include <cstring>

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::BufferState;
using detail::invalid;

namespace {

// Creates Vulkan buffers, fills them and gives the CPU access to their bytes. A buffer with a map
// usage gets memory that is mapped once at creation and stays so, which makes a later map request
// a matter of state and waiting. Other buffers can still be written at creation, through a
// CPU-side shadow that unmap() stages as a write. The map fields are guarded by the buffer's own
// mutex, the upload commands and pending maps by the core's. Vulkan handles outlive destroy() and
// go with the last reference to the state.
VkBufferUsageFlags vk_usage(BufferUsage usage) {
    // The transfer bits are set whatever the caller asked for: create_buffer itself clears new
    // buffers with vkCmdFillBuffer, which Vulkan allows only with TRANSFER_DST.
    VkBufferUsageFlags flags = VK_BUFFER_USAGE_TRANSFER_DST_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    if (any(usage & BufferUsage::index)) flags |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (any(usage & BufferUsage::vertex)) flags |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (any(usage & BufferUsage::uniform)) flags |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    if (any(usage & BufferUsage::storage)) flags |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (any(usage & BufferUsage::indirect)) flags |= VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT;
    return flags;
}

bool mappable(BufferUsage usage) {
    return any(usage & (BufferUsage::map_read | BufferUsage::map_write));
}

}  // namespace

namespace detail {

// Nulling the handles makes a second call do nothing. Freeing the memory also unmaps it, so host
// would dangle if it kept its value.
void BufferState::release() {
    if (buffer) core->vk.vkDestroyBuffer(core->device, buffer, nullptr);
    if (memory) core->vk.vkFreeMemory(core->device, memory, nullptr);
    buffer = VK_NULL_HANDLE;
    memory = VK_NULL_HANDLE;
    host = nullptr;
}

BufferState::~BufferState() { release(); }

}  // namespace detail

// Once the state exists, a failing step simply returns: dropping the state runs ~BufferState,
// which frees whatever handles were made so far. That needs state->core to be set before the first
// Vulkan call.
Result<Buffer> Device::create_buffer(const BufferDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_buffer(descriptor);
    auto& core = state_->core;
    if (core->is_destroyed()) return invalid("create_buffer: the device is destroyed");
    if (auto status = detail::check_buffer_descriptor(descriptor, core->limits); !status) {
        return status.error();
    }

    auto state = std::make_shared<BufferState>();
    state->core = core;
    state->size = descriptor.size;
    state->usage = descriptor.usage;
    state->label = descriptor.label;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = descriptor.size;
    info.usage = vk_usage(descriptor.usage);
    VkResult result =
        core->check(core->vk.vkCreateBuffer(core->device, &info, nullptr, &state->buffer));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateBuffer", result);
    VkMemoryRequirements requirements{};
    core->vk.vkGetBufferMemoryRequirements(core->device, state->buffer, &requirements);
    const bool host_access = mappable(descriptor.usage);
    VkMemoryPropertyFlags chosen = 0;
    // Mappable buffers ask for coherent memory because neither unmap() nor mapped_range() flushes
    // or invalidates anything.
    auto memory =
        host_access
            ? core->allocate(
                  requirements,
                  VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT,
                  any(descriptor.usage & BufferUsage::map_read) ? VK_MEMORY_PROPERTY_HOST_CACHED_BIT
                                                                : 0,
                  &chosen)
            : core->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, &chosen);
    if (!memory) return memory.error();
    state->memory = memory.value();
    core->vk.vkBindBufferMemory(core->device, state->buffer, state->memory, 0);
    // This mapping lasts until release(). A non-null host is what later tells mapped_range() to
    // hand out device memory instead of the shadow.
    if (host_access) {
        void* data = nullptr;
        result = core->vk.vkMapMemory(core->device, state->memory, 0, VK_WHOLE_SIZE, 0, &data);
        if (result != VK_SUCCESS) return detail::driver_error("vkMapMemory", result);
        state->host = static_cast<std::byte*>(data);
    }
    core->set_label(VK_OBJECT_TYPE_BUFFER, reinterpret_cast<std::uint64_t>(state->buffer),
                    descriptor.label);
    // A buffer mapped at creation starts in the mapped state with its full range writable, without
    // a callback or a wait. Lacking host memory, it collects the bytes in a zeroed shadow of the
    // same size.
    if (descriptor.mapped_at_creation) {
        state->map_state = MapState::mapped;
        state->map_mode = MapMode::write;
        state->map_offset = 0;
        state->map_size = descriptor.size;
        if (!state->host) state->creation_shadow.assign(descriptor.size, std::byte{0});
    } else {
        // WebGPU buffers start zeroed.
        std::lock_guard lock(core->mutex);
        auto commands = core->upload_commands();
        if (!commands) return commands.error();
        core->vk.vkCmdFillBuffer(commands.value(), state->buffer, 0, VK_WHOLE_SIZE, 0);
        detail::full_barrier(*core, commands.value());
        // The fill is just recorded here and runs later, so the upload list holds a reference that
        // keeps the buffer alive even if the caller drops it at once.
        core->upload_keep.push_back(state);
    }
    Buffer buffer;
    buffer.state_ = std::move(state);
    return buffer;
}

// Works for buffers without a map usage too, as the contents go through the creation mapping. The
// size is rounded up to a multiple of 4: 5 bytes of contents give an 8-byte buffer, and empty
// contents give 4 bytes.
Result<Buffer> Device::create_buffer_init(const BufferInitDescriptor& descriptor) const {
    const std::uint64_t size = (descriptor.contents.size() + 3) / 4 * 4;
    auto buffer = create_buffer(
        {descriptor.label, size == 0 ? 4 : size, descriptor.usage, /*mapped_at_creation=*/true});
    if (!buffer) return buffer;
    auto range = buffer->mapped_range();
    if (!range) return range.error();
    if (!descriptor.contents.empty()) {
        std::memcpy(range.value().data(), descriptor.contents.data(), descriptor.contents.size());
    }
    buffer->unmap();
    return buffer;
}

std::uint64_t Buffer::size() const { return state_->size; }
BufferUsage Buffer::usage() const { return state_->usage; }

MapState Buffer::map_state() const {
    if (state_->other) return state_->other->map_state();
    std::lock_guard lock(state_->mutex);
    return state_->map_state;
}

// Outcomes arrive through the callback, refusals included. The request is marked pending under the
// buffer's lock, then queued under the core's lock; the two are taken one after the other, not
// nested.
void Buffer::map_async(MapMode mode, std::uint64_t offset, std::uint64_t size,
                       MapCallback callback) {
    if (state_->other) return state_->other->map_async(mode, offset, size, std::move(callback));
    auto& state = *state_;
    // whole_size means up to the end of the buffer: offset 64 in 256 bytes gives 192. An offset
    // past the end gives 0 rather than a wrapped subtraction.
    if (size == whole_size) size = offset <= state.size ? state.size - offset : 0;
    const auto refuse = [&](std::string message) {
        const Error error = invalid(fmt::format("map_async '{}': {}", state.label, message));
        if (callback) callback(error);
    };
    if (auto fault = detail::map_request_fault(state.usage, state.size, mode, offset, size)) {
        return refuse(*fault);
    }
    auto& core = *state.core;
    {
        std::lock_guard lock(state.mutex);
        if (state.destroyed) return refuse("the buffer is destroyed");
        if (state.map_state != MapState::unmapped) {
            return refuse(state.map_state == MapState::mapped ? "the buffer is already mapped"
                                                              : "a mapping is already pending");
        }
        state.map_state = MapState::pending;
        state.map_mode = mode;
        state.map_offset = offset;
        state.map_size = size;
        state.map_callback = std::move(callback);
    }
    {
        std::lock_guard lock(core.mutex);
        if (!core.destroyed && !core.stopping && !core.is_lost()) {
            // Submit pending writes so the mapping sees them, then wait for everything submitted.
            core.submit_locked({}, {}, {}, {});
            // The serial must be read after submit_locked and under the same lock, so that it
            // covers the writes just submitted.
            core.pending_maps.push_back({state_, core.submitted_serial});
            core.changed.notify_all();
            return;
        }
    }
    // A lost device's memory holds nothing defined; the refusal is called outside the locks.
    MapCallback failed;
    {
        std::lock_guard buffer_lock(state.mutex);
        state.map_state = MapState::unmapped;
        // Moving the callback out lets it run after the lock is released, so it may call back into
        // this buffer.
        failed = std::move(state.map_callback);
        state.map_callback = nullptr;
    }
    if (failed) {
        failed(Error{ErrorKind::device_lost,
                     core.is_destroyed() ? "the device is destroyed" : "the device is lost"});
    }
}

// Offsets count from the start of the buffer, not of the mapping. With 64+128 mapped, offset 96
// and whole_size give the 96 bytes up to 192. The span points straight into host memory or the
// shadow, so it must not be used after unmap().
Result<std::span<std::byte>> Buffer::mapped_range(std::uint64_t offset, std::uint64_t size) const {
    if (state_->other) return state_->other->mapped_range(offset, size);
    auto& state = *state_;
    std::lock_guard lock(state.mutex);
    if (state.map_state != MapState::mapped) {
        return invalid(fmt::format("mapped_range '{}': the buffer is not mapped", state.label));
    }
    if (size == whole_size) {
        size = offset <= state.map_offset + state.map_size
                   ? state.map_offset + state.map_size - offset
                   : 0;
    }
    // The offset is tested first, which keeps the unsigned subtraction for the size from wrapping.
    if (offset < state.map_offset || offset > state.map_offset + state.map_size ||
        size > state.map_offset + state.map_size - offset) {
        return invalid(fmt::format("mapped_range '{}': range {}+{} is outside the mapping {}+{}",
                                   state.label, offset, size, state.map_offset, state.map_size));
    }
    std::byte* base = state.host ? state.host : state.creation_shadow.data();
    return std::span<std::byte>(base + offset, size);
}

// Ends a mapping or aborts a pending one. The callback and the staged write wait until the lock is
// released.
void Buffer::unmap() {
    if (state_->other) return state_->other->unmap();
    auto& state = *state_;
    MapCallback aborted;
    std::vector<std::byte> shadow;
    {
        std::lock_guard lock(state.mutex);
        if (state.map_state == MapState::unmapped) {
            invalid(fmt::format("unmap '{}': the buffer is not mapped", state.label));
            return;
        }
        if (state.map_state == MapState::pending) aborted = std::move(state.map_callback);
        state.map_callback = nullptr;
        state.map_state = MapState::unmapped;
        shadow = std::move(state.creation_shadow);
        state.creation_shadow.clear();
    }
    if (aborted) aborted(Error{ErrorKind::validation, "the mapping was aborted by unmap"});
    // The shadow has bytes only for a buffer mapped at creation without host memory. Writes
    // through host memory are already in place.
    if (!shadow.empty()) detail::stage_buffer_write(state_, 0, shadow);
}

// Marks the buffer and aborts a pending map, but frees no Vulkan handle: command buffers that hold
// the state can still refer to it. A second call returns at once.
void Buffer::destroy() {
    if (state_->other) return state_->other->destroy();
    auto& state = *state_;
    MapCallback aborted;
    {
        std::lock_guard lock(state.mutex);
        if (state.destroyed) return;
        state.destroyed = true;
        if (state.map_state == MapState::pending) aborted = std::move(state.map_callback);
        state.map_state = MapState::unmapped;
    }
    if (aborted) aborted(Error{ErrorKind::validation, "the mapping was aborted by destroy"});
}

}  // namespace kavrel::gpu
