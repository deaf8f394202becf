// Direct3D 12 buffers: upload, readback and default heaps, asynchronous mapping, mapped ranges.

#include <cstring>

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

// Creates the resource in a heap chosen by usage. Buffers the CPU can reach are mapped here once
// and stay mapped; later mapping calls only change state and hand out pointers into that memory.
Result<gpu::Buffer> DeviceImpl::create_buffer(const BufferDescriptor& descriptor) {
    if (core->is_destroyed()) return invalid("create_buffer: the device is destroyed");
    if (auto status = detail::check_buffer_descriptor(descriptor, core->limits); !status) {
        return status.error();
    }
    auto impl = std::make_shared<BufferImpl>();
    impl->core = core;
    impl->size = descriptor.size;
    impl->usage = descriptor.usage;
    impl->label = descriptor.label;
    impl->heap = any(descriptor.usage & BufferUsage::map_read)    ? D3D12_HEAP_TYPE_READBACK
                 : any(descriptor.usage & BufferUsage::map_write) ? D3D12_HEAP_TYPE_UPLOAD
                                                                  : D3D12_HEAP_TYPE_DEFAULT;
    // Direct3D 12 prescribes these states for readback and upload heaps, and creation with another
    // one fails.
    const D3D12_RESOURCE_STATES initial =
        impl->heap == D3D12_HEAP_TYPE_READBACK ? D3D12_RESOURCE_STATE_COPY_DEST
        : impl->heap == D3D12_HEAP_TYPE_UPLOAD ? D3D12_RESOURCE_STATE_GENERIC_READ
                                               : D3D12_RESOURCE_STATE_COMMON;
    // Constant buffer views cover whole 256-byte blocks.
    const std::uint64_t allocated =
        (descriptor.size + D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT - 1) /
        D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT *
        D3D12_CONSTANT_BUFFER_DATA_PLACEMENT_ALIGNMENT;
    D3D12_HEAP_PROPERTIES heap{impl->heap, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                               D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    // A buffer must be described as a single row-major row of unknown format. Its width is the
    // rounded size, 512 for a buffer of 300 bytes, while impl->size keeps 300 for the range
    // checks.
    D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                             0,
                             allocated,
                             1,
                             1,
                             1,
                             DXGI_FORMAT_UNKNOWN,
                             {1, 0},
                             D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                             any(descriptor.usage & BufferUsage::storage)
                                 ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS
                                 : D3D12_RESOURCE_FLAG_NONE};
    // Committed resources start zeroed, as WebGPU buffers do.
    HRESULT result = core->check(
        core->device->CreateCommittedResource(&heap, D3D12_HEAP_FLAG_NONE, &desc, initial, nullptr,
                                              IID_ID3D12Resource, impl->resource.put()));
    if (FAILED(result)) return call_error("CreateCommittedResource (buffer)", result);
    if (impl->heap != D3D12_HEAP_TYPE_DEFAULT) {
        void* data = nullptr;
        // The empty range tells the driver that the CPU will not read an upload buffer; a readback
        // buffer passes null because all of it may be read.
        const D3D12_RANGE none{0, 0};
        result =
            impl->resource->Map(0, impl->heap == D3D12_HEAP_TYPE_READBACK ? nullptr : &none, &data);
        if (FAILED(result)) return call_error("Map (buffer)", result);
        impl->host = static_cast<std::byte*>(data);
    }
    if (!descriptor.label.empty()) {
        const std::wstring wide(descriptor.label.begin(), descriptor.label.end());
        impl->resource->SetName(wide.c_str());
    }
    if (descriptor.mapped_at_creation) {
        impl->state = MapState::mapped;
        impl->map_offset = 0;
        impl->map_size = descriptor.size;
        // A default heap has no CPU address, so the caller writes to a zeroed shadow, which unmap
        // later copies into the resource.
        if (!impl->host) impl->creation_shadow.assign(descriptor.size, std::byte{0});
    }
    auto state = std::make_shared<detail::BufferState>();
    state->size = descriptor.size;
    state->usage = descriptor.usage;
    state->label = descriptor.label;
    state->other = std::move(impl);
    gpu::Buffer buffer;
    buffer.state_ = std::move(state);
    return buffer;
}

MapState BufferImpl::map_state() {
    std::lock_guard lock(mutex);
    return state;
}

// Marks the buffer pending and queues it behind the work submitted so far; the callback waits in
// the buffer meanwhile. The buffer's lock is released before the core's is taken, so the two are
// not nested here.
void BufferImpl::map_async(MapMode mode, std::uint64_t offset, std::uint64_t length,
                           MapCallback done) {
    // With 1024 bytes and offset 256, whole_size becomes 768. An offset past the end gives 0
    // instead of wrapping around.
    if (length == whole_size) length = offset <= size ? size - offset : 0;
    const auto refuse = [&](std::string message) {
        const Error error = invalid(fmt::format("map_async '{}': {}", label, message));
        if (done) done(error);
    };
    if (auto fault = detail::map_request_fault(usage, size, mode, offset, length)) {
        return refuse(*fault);
    }
    {
        std::lock_guard lock(mutex);
        if (destroyed) return refuse("the buffer is destroyed");
        if (state != MapState::unmapped) {
            return refuse(state == MapState::mapped ? "the buffer is already mapped"
                                                    : "a mapping is already pending");
        }
        state = MapState::pending;
        map_offset = offset;
        map_size = length;
        callback = std::move(done);
    }
    {
        std::lock_guard lock(core->mutex);
        if (!core->destroyed && !core->stopping && !core->is_lost()) {
            // The empty submission and the reading of submitted_serial happen under one lock, so
            // no other submission can come between them. The queue entry holds a shared pointer,
            // which keeps the buffer alive while the mapping is pending.
            core->submit_locked({}, {}, {});
            core->pending_maps.push_back({shared_from_this(), core->submitted_serial});
            core->changed.notify_all();
            return;
        }
    }
    // The device takes no more work, so the pending state is undone. An unmap from another thread
    // may already have taken the callback, which is why it is tested before the call.
    MapCallback failed;
    {
        std::lock_guard lock(mutex);
        state = MapState::unmapped;
        failed = std::move(callback);
        callback = nullptr;
    }
    if (failed) {
        failed(Error{ErrorKind::device_lost,
                     core->is_destroyed() ? "the device is destroyed" : "the device is lost"});
    }
}

// Offsets count from the start of the buffer, not of the mapping. For a mapping of 512 bytes at
// 256, offset 512 with whole_size gives the 256 bytes up to 768. A span into the shadow is valid
// only until unmap.
Result<std::span<std::byte>> BufferImpl::mapped_range(std::uint64_t offset, std::uint64_t length) {
    std::lock_guard lock(mutex);
    if (state != MapState::mapped) {
        return invalid(fmt::format("mapped_range '{}': the buffer is not mapped", label));
    }
    const std::uint64_t end = map_offset + map_size;
    if (length == whole_size) length = offset <= end ? end - offset : 0;
    if (offset < map_offset || offset > end || length > end - offset) {
        return invalid(fmt::format("mapped_range '{}': range {}+{} is outside the mapping {}+{}",
                                   label, offset, length, map_offset, map_size));
    }
    // Both memories begin at byte 0 of the buffer, so the same offset fits either.
    std::byte* base = host ? host : creation_shadow.data();
    return std::span<std::byte>(base + offset, length);
}

void BufferImpl::unmap() {
    MapCallback aborted;
    std::vector<std::byte> shadow;
    {
        std::lock_guard lock(mutex);
        if (state == MapState::unmapped) {
            invalid(fmt::format("unmap '{}': the buffer is not mapped", label));
            return;
        }
        // Only a pending mapping still has a callback to answer. It is moved out under the lock
        // and called after it, so that it may call this buffer's methods.
        if (state == MapState::pending) aborted = std::move(callback);
        callback = nullptr;
        state = MapState::unmapped;
        shadow = std::move(creation_shadow);
        creation_shadow.clear();
    }
    if (aborted) aborted(Error{ErrorKind::validation, "the mapping was aborted by unmap"});
    // Only a default heap buffer mapped at creation has a shadow; writes through host memory need
    // no copy. Moving the shadow out above ensures it is staged once.
    if (!shadow.empty()) stage_buffer_write(shared_from_this(), shared_from_this(), 0, shadow);
}

// Ends any mapping and makes later map_async calls fail; a second call does nothing. The resource
// itself is held until the last owner of the BufferImpl lets go, and a shadow not yet unmapped is
// not copied.
void BufferImpl::destroy() {
    MapCallback aborted;
    {
        std::lock_guard lock(mutex);
        if (destroyed) return;
        destroyed = true;
        if (state == MapState::pending) aborted = std::move(callback);
        state = MapState::unmapped;
    }
    if (aborted) aborted(Error{ErrorKind::validation, "the mapping was aborted by destroy"});
}

}  // namespace kavrel::gpu::d3d12
