// Direct3D 12 devices: creation on an adapter, the queue's fence timeline and its completion
// thread, staging memory, descriptor heaps, and device-loss reporting.

#include <algorithm>
#include <chrono>
#include <cstring>

#include "d3d12/objects.hpp"
#include "gpu/testing.hpp"

namespace kavrel::gpu::d3d12 {

namespace {

// Shader-visible heap sizes: one view and one sampler for each of thousands of textures.
constexpr std::uint32_t view_heap_size = 8192;
constexpr std::uint32_t sampler_heap_size = 2048;  // the most a shader-visible heap may hold
// How long work submitted before a loss is waited for when the device reports no removal.
constexpr std::chrono::seconds lost_work_grace{5};

}  // namespace

// Logs a failed call and turns it into an Error whose kind tells running out of memory and device
// removal apart from the rest. It does not report the device lost; that is left to Core::check().
Error call_error(std::string_view what, HRESULT result) {
    const ErrorKind kind = result == E_OUTOFMEMORY ? ErrorKind::out_of_memory
                           : is_removal(result)    ? ErrorKind::device_lost
                                                   : ErrorKind::internal;
    std::string message = fmt::format("{} failed: {}", what, result_text(result));
    log::error(log_target, "{}", message);
    return Error{kind, std::move(message)};
}

// ---- Descriptor heaps ----

Status DescriptorHeap::create(ID3D12Device* device, D3D12_DESCRIPTOR_HEAP_TYPE type,
                              std::uint32_t size) {
    D3D12_DESCRIPTOR_HEAP_DESC desc{type, size, D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE, 0};
    const HRESULT result =
        device->CreateDescriptorHeap(&desc, IID_ID3D12DescriptorHeap, heap_.put());
    if (FAILED(result)) return call_error("CreateDescriptorHeap", result);
    increment_ = device->GetDescriptorHandleIncrementSize(type);
    cpu_ = heap_->GetCPUDescriptorHandleForHeapStart();
    gpu_ = heap_->GetGPUDescriptorHandleForHeapStart();
    // At first the whole heap is one free range. From here on the list stays sorted by offset and
    // neighbouring ranges are merged, which both allocate() and release() rely on.
    free_ = {{0, size}};
    return {};
}

// First fit: from free ranges {0, 10} and {20, 5}, a request for 4 gives {0, 4} and leaves {4, 6}.
// A range must hold the whole count, so the result can be empty although enough descriptors are
// free in pieces. A count of 0 gives an empty range, which release() ignores.
std::optional<HeapRange> DescriptorHeap::allocate(std::uint32_t count) {
    if (count == 0) return HeapRange{};
    std::lock_guard lock(mutex_);
    for (auto it = free_.begin(); it != free_.end(); ++it) {
        if (it->count < count) continue;
        const HeapRange range{it->offset, count};
        it->offset += count;
        it->count -= count;
        if (it->count == 0) free_.erase(it);
        return range;
    }
    return std::nullopt;
}

// Puts a range back in order of offset and joins it with what it touches. With {0, 4} and {8, 4}
// free, releasing {4, 4} first absorbs the range after it into {4, 8} and then joins the one
// before, leaving {0, 12}. The range must come from allocate() and be released once.
void DescriptorHeap::release(HeapRange range) {
    if (range.count == 0) return;
    std::lock_guard lock(mutex_);
    const auto at = std::lower_bound(
        free_.begin(), free_.end(), range,
        [](const HeapRange& a, const HeapRange& b) { return a.offset < b.offset; });
    auto it = free_.insert(at, range);
    // Merge with the neighbours.
    if (std::next(it) != free_.end() && it->offset + it->count == std::next(it)->offset) {
        it->count += std::next(it)->count;
        free_.erase(std::next(it));
    }
    if (it != free_.begin() && std::prev(it)->offset + std::prev(it)->count == it->offset) {
        std::prev(it)->count += it->count;
        free_.erase(it);
    }
}

// Descriptors lie at a fixed distance that depends on the device: with an increment of 32, index 3
// is 96 bytes after the start. The index is widened before it is multiplied.
D3D12_CPU_DESCRIPTOR_HANDLE DescriptorHeap::cpu(std::uint32_t index) const {
    return {cpu_.ptr + std::size_t{index} * increment_};
}

D3D12_GPU_DESCRIPTOR_HANDLE DescriptorHeap::gpu(std::uint32_t index) const {
    return {gpu_.ptr + std::uint64_t{index} * increment_};
}

// ---- Core ----

Core::~Core() {
    // request_device() can fail before the device exists, and then there is nothing in flight to
    // retire.
    if (!device) return;
    // Everything submitted has finished or the device is gone: the completion thread ended.
    for (auto& submission : in_flight) retire(submission);
    in_flight.clear();
}

// The first report wins and later ones are ignored, so the reason and message never change once
// set. The callback is moved out and runs at most once, after lost_mutex is released, because it
// may well ask is_lost(). With no callback set, the loss is kept for set_device_lost_callback() to
// deliver.
void Core::report_lost(DeviceLostReason reason, std::string message) {
    DeviceLostCallback callback;
    {
        std::lock_guard lock(lost_mutex);
        if (lost) return;
        lost = true;
        lost_reason = reason;
        lost_message = std::move(message);
        if (!lost_callback) return;
        callback = std::move(lost_callback);
        lost_callback = nullptr;
    }
    callback(lost_reason, lost_message);
}

// Wraps a Direct3D call and hands its result on unchanged, so callers still have to test it. On a
// removal the device's own reason is reported if it has one, otherwise the result itself.
HRESULT Core::check(HRESULT result) {
    if (is_removal(result) && !poll_removal()) {
        report_lost(DeviceLostReason::unknown,
                    fmt::format("The device was removed: {}", result_text(result)));
    }
    return result;
}

// Asks the device directly, which also notices a removal that no call has returned yet. True means
// it is removed and the loss has been reported.
bool Core::poll_removal() {
    const HRESULT reason = device->GetDeviceRemovedReason();
    if (reason == S_OK) return false;
    report_lost(DeviceLostReason::unknown,
                fmt::format("The device was removed: {}", result_text(reason)));
    return true;
}

bool Core::is_lost() {
    std::lock_guard lock(lost_mutex);
    return lost;
}

bool Core::is_destroyed() {
    std::lock_guard lock(mutex);
    return destroyed;
}

// Reuses the smallest free chunk that fits, but not one far too large: 1000 bytes may take a chunk
// of up to 65536 and 100000 bytes one of up to 400000, so small uploads do not tie up big chunks.
// The free list is not locked here, so the caller must hold core->mutex.
Result<Staging> Core::take_staging(std::uint64_t size) {
    auto best = free_staging.end();
    for (auto it = free_staging.begin(); it != free_staging.end(); ++it) {
        if (it->size >= size && it->size <= std::max<std::uint64_t>(size * 4, 65536) &&
            (best == free_staging.end() || it->size < best->size)) {
            best = it;
        }
    }
    if (best != free_staging.end()) {
        Staging chunk = std::move(*best);
        free_staging.erase(best);
        return chunk;
    }
    // New chunks double from 4096 until they fit, so 5000 bytes get 8192. Few distinct sizes make
    // later reuse more likely.
    std::uint64_t rounded = 4096;
    while (rounded < size) rounded *= 2;
    Staging chunk;
    chunk.size = rounded;
    D3D12_HEAP_PROPERTIES heap{D3D12_HEAP_TYPE_UPLOAD, D3D12_CPU_PAGE_PROPERTY_UNKNOWN,
                               D3D12_MEMORY_POOL_UNKNOWN, 0, 0};
    D3D12_RESOURCE_DESC desc{D3D12_RESOURCE_DIMENSION_BUFFER,
                             0,
                             rounded,
                             1,
                             1,
                             1,
                             DXGI_FORMAT_UNKNOWN,
                             {1, 0},
                             D3D12_TEXTURE_LAYOUT_ROW_MAJOR,
                             D3D12_RESOURCE_FLAG_NONE};
    // Direct3D 12 requires resources on an upload heap to be created in the generic read state.
    HRESULT result = check(device->CreateCommittedResource(
        &heap, D3D12_HEAP_FLAG_NONE, &desc, D3D12_RESOURCE_STATE_GENERIC_READ, nullptr,
        IID_ID3D12Resource, chunk.resource.put()));
    if (FAILED(result)) return call_error("CreateCommittedResource (staging)", result);
    void* data = nullptr;
    // An empty read range says that the CPU will only write. The chunk stays mapped, so data
    // remains valid each time it is reused.
    const D3D12_RANGE none{0, 0};
    result = chunk.resource->Map(0, &none, &data);
    if (FAILED(result)) return call_error("Map (staging)", result);
    chunk.data = static_cast<std::byte*>(data);
    return chunk;
}

// Reset frees the memory behind recorded commands, so an allocator may be in free_allocators only
// when the GPU no longer needs it. retire() is what puts it there after a submission. The caller
// must hold the mutex.
Result<Com<ID3D12CommandAllocator>> Core::take_allocator() {
    if (!free_allocators.empty()) {
        auto allocator = std::move(free_allocators.back());
        free_allocators.pop_back();
        const HRESULT result = allocator->Reset();
        if (FAILED(result)) return call_error("ID3D12CommandAllocator::Reset", result);
        return allocator;
    }
    Com<ID3D12CommandAllocator> allocator;
    const HRESULT result = check(device->CreateCommandAllocator(
        D3D12_COMMAND_LIST_TYPE_DIRECT, IID_ID3D12CommandAllocator, allocator.put()));
    if (FAILED(result)) return call_error("CreateCommandAllocator", result);
    return allocator;
}

// Returns the list shared by all uploads, opening it if needed. It stays open and gathers copies
// until submit_locked() closes it and runs it ahead of the other work.
Result<ID3D12GraphicsCommandList*> Core::upload_list() {
    if (uploads_open) return uploads.get();
    auto allocator = take_allocator();
    if (!allocator) return allocator.error();
    upload_allocator = std::move(allocator.value());
    HRESULT result;
    if (!uploads) {
        result = check(device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT,
                                                 upload_allocator.get(), nullptr,
                                                 IID_ID3D12GraphicsCommandList, uploads.put()));
    } else {
        // The list object can be reset as soon as it has been submitted. Only its allocator has to
        // wait for the GPU, so each opening takes another one.
        result = uploads->Reset(upload_allocator.get(), nullptr);
    }
    if (FAILED(result)) {
        free_allocators.push_back(std::move(upload_allocator));
        return call_error("recording uploads", result);
    }
    uploads_open = true;
    return uploads.get();
}

// Makes staging chunks and allocators available again, so the GPU must be done with them or never
// have started. The kept references are not touched; whoever owns the submission drops those.
void Core::retire(Submission& submission) {
    for (auto& chunk : submission.staging) free_staging.push_back(std::move(chunk));
    submission.staging.clear();
    for (auto& allocator : submission.allocators) free_allocators.push_back(std::move(allocator));
    submission.allocators.clear();
}

// Needs core->mutex held. It closes pending uploads, runs them before the given lists, signals the
// fence with a new serial and queues the submission for the completion thread. Empty arguments are
// allowed and just flush the uploads.
Status Core::submit_locked(std::vector<ID3D12CommandList*> lists,
                           std::vector<std::shared_ptr<void>> keep,
                           std::vector<Com<ID3D12CommandAllocator>> allocators) {
    Submission submission;
    submission.allocators = std::move(allocators);
    std::vector<ID3D12CommandList*> upload;
    if (uploads_open) {
        // Cleared before Close can fail, so the next upload_list() starts afresh either way.
        uploads_open = false;
        const HRESULT result = uploads->Close();
        submission.allocators.push_back(std::move(upload_allocator));
        for (auto& item : upload_keep) keep.push_back(std::move(item));
        upload_keep.clear();
        submission.staging = std::move(upload_staging);
        upload_staging.clear();
        if (FAILED(result)) {
            retire(submission);
            return call_error("closing the uploads", result);
        }
        upload.push_back(uploads.get());
    }
    // No work means no serial, and the completion thread is not woken.
    if (lists.empty() && upload.empty()) return {};
    if (destroyed || stopping || is_lost() || poll_removal()) {
        // Nothing runs on a lost or destroyed device; what the work held is released at once.
        retire(submission);
        return Error{ErrorKind::device_lost,
                     destroyed ? "the device is destroyed" : "the device is lost"};
    }
    // Uploads run in an execution of their own, so that buffers they wrote return to the
    // common state before the work that reads them.
    if (!upload.empty()) queue->ExecuteCommandLists(1, upload.data());
    if (!lists.empty()) {
        queue->ExecuteCommandLists(static_cast<UINT>(lists.size()), lists.data());
    }
    // The signal is queued behind the lists, so the fence reaching this serial means that they and
    // all earlier work are done. Serials rise in submission order, which lets the completion
    // thread look only at the front of in_flight.
    submission.serial = ++submitted_serial;
    submission.keep = std::move(keep);
    const HRESULT result = check(queue->Signal(fence.get(), submission.serial));
    in_flight.push_back(std::move(submission));
    changed.notify_all();
    if (FAILED(result)) return call_error("ID3D12CommandQueue::Signal", result);
    if (poll_removal()) return Error{ErrorKind::device_lost, "the device is lost"};
    return {};
}

// ---- The completion thread ----

DeviceImpl::DeviceImpl(std::shared_ptr<Core> c) : core(std::move(c)) {
    completion = std::thread([this] { run_completion(); });
}

DeviceImpl::~DeviceImpl() {
    // The order matters: first the work and the map callbacks drain, then stopping is set and the
    // thread woken, and only then is it joined. Setting stopping under the mutex keeps the thread
    // from missing it between its test and its wait.
    wait_idle();
    {
        std::lock_guard lock(core->mutex);
        core->stopping = true;
    }
    core->changed.notify_all();
    completion.join();
}

// Loop of the completion thread. Each round delivers the maps that are due, then retires the
// oldest submission or waits for it, and starts over after every unlock because the shared state
// may have changed. It leaves only when stopping is set and nothing is in flight.
void DeviceImpl::run_completion() {
    std::optional<std::chrono::steady_clock::time_point> lost_since;
    std::unique_lock lock(core->mutex);
    while (true) {
        std::vector<PendingMap> ready;
        auto& maps = core->pending_maps;
        const bool lost = core->is_lost();
        for (auto it = maps.begin(); it != maps.end();) {
            // A map is due once the submission it waits for is complete. On a lost device all maps
            // are due at once and fail.
            if (lost || it->after_serial <= core->completed_serial) {
                ready.push_back(std::move(*it));
                it = maps.erase(it);
            } else {
                ++it;
            }
        }
        if (!ready.empty()) {
            // These maps have left pending_maps but their callbacks have not run yet. The flag
            // keeps wait_idle() from returning in between.
            core->delivering = true;
            lock.unlock();
            for (auto& map : ready) {
                MapCallback callback;
                {
                    std::lock_guard buffer_lock(map.buffer->mutex);
                    // A buffer that is no longer pending by now is skipped and gets no callback
                    // from here.
                    if (map.buffer->state != MapState::pending) continue;
                    map.buffer->state = lost ? MapState::unmapped : MapState::mapped;
                    // Moved out so that it runs after the buffer's mutex is released and can use
                    // the buffer itself.
                    callback = std::move(map.buffer->callback);
                    map.buffer->callback = nullptr;
                }
                if (!callback) continue;
                callback(lost ? Status(Error{ErrorKind::device_lost, "the device is lost"})
                              : Status::success());
            }
            // Dropped before locking again, so a buffer whose last reference goes here is
            // destroyed without core->mutex held.
            ready.clear();
            lock.lock();
            core->delivering = false;
            core->changed.notify_all();
            continue;
        }
        if (core->in_flight.empty()) {
            if (core->stopping) return;
            core->changed.wait(lock);
            continue;
        }
        const std::uint64_t serial = core->in_flight.front().serial;
        // A removed device never finishes its work. One reported lost without a removal (by a
        // result, or by a test) may still finish it, so it gets a while to.
        if (lost && !lost_since) lost_since = std::chrono::steady_clock::now();
        // Counted from the moment this thread first saw the loss with work in flight. After the
        // grace period the submissions count as done even if the fence never gets there.
        const bool given_up =
            lost_since && std::chrono::steady_clock::now() - *lost_since > lost_work_grace;
        if (core->fence->GetCompletedValue() < serial && !given_up &&
            core->device->GetDeviceRemovedReason() == S_OK) {
            // The mutex is released while waiting, so others can submit. The wait is limited to
            // 100 ms, so a removal or a reported loss is noticed even if the fence stays silent.
            lock.unlock();
            core->fence->SetEventOnCompletion(serial, core->fence_event.get());
            const DWORD waited = WaitForSingleObject(core->fence_event.get(), 100);
            // A removed device may never signal its fence: ask it while waiting.
            if (waited != WAIT_OBJECT_0) core->poll_removal();
            lock.lock();
            continue;
        }
        // Done, or never to be done on a lost device: what it kept goes.
        Submission done = std::move(core->in_flight.front());
        core->in_flight.pop_front();
        // Raised also for work that was given up, so nothing keeps waiting for its serial.
        core->completed_serial = done.serial;
        core->retire(done);
        // Dropping the last references can run destructors, so it happens without core->mutex.
        lock.unlock();
        done.keep.clear();
        lock.lock();
        core->changed.notify_all();
    }
}

void DeviceImpl::wait_idle() {
    std::unique_lock lock(core->mutex);
    // Pending uploads are submitted too, so they count as work to wait for. The status is ignored,
    // because on a lost device the wait below still ends once the completion thread has emptied
    // the queues.
    if (!core->destroyed) core->submit_locked({}, {}, {});
    core->changed.wait(lock, [&] {
        return core->in_flight.empty() && core->pending_maps.empty() && !core->delivering;
    });
}

// ---- Adapter::request_device ----

Result<DeviceAndQueue> AdapterImpl::request_device(const gpu::Adapter& self,
                                                   const DeviceDescriptor& descriptor) {
    const auto& adapter = *self.state_;
    // Limits and features are checked before anything is created, so an unsupported request costs
    // nothing and the message names the limit that is not met.
    if (auto unmet = first_unmet_limit(descriptor.required_limits, adapter.limits)) {
        return Error{ErrorKind::unsupported, fmt::format("Unsupported device request: {}", *unmet)};
    }
    if (!contains(adapter.features, descriptor.required_features)) {
        return Error{ErrorKind::unsupported,
                     "Unsupported device request: a required feature is not offered"};
    }
    auto core = std::make_shared<Core>();
    core->library = instance->library;
    core->adapter = self.state_;
    HRESULT result = instance->library->create_device(this->adapter.get(), D3D_FEATURE_LEVEL_11_0,
                                                      IID_ID3D12Device, core->device.put());
    if (FAILED(result)) return call_error("D3D12CreateDevice", result);
    D3D12_COMMAND_QUEUE_DESC queue{D3D12_COMMAND_LIST_TYPE_DIRECT, 0, D3D12_COMMAND_QUEUE_FLAG_NONE,
                                   0};
    result = core->device->CreateCommandQueue(&queue, IID_ID3D12CommandQueue, core->queue.put());
    if (FAILED(result)) return call_error("CreateCommandQueue", result);
    result =
        core->device->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_ID3D12Fence, core->fence.put());
    if (FAILED(result)) return call_error("CreateFence", result);
    if (auto status = core->views.create(core->device.get(), D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV,
                                         view_heap_size);
        !status) {
        return status.error();
    }
    if (auto status = core->samplers.create(core->device.get(), D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER,
                                            sampler_heap_size);
        !status) {
        return status.error();
    }
    // The device keeps what was asked for, not all that the adapter offers, and the encoders
    // validate against these values.
    core->limits = descriptor.required_limits;
    core->features = descriptor.required_features;
    if (!descriptor.label.empty() &&
        !contains(instance->descriptor.flags, InstanceFlags::discard_labels)) {
        const std::wstring wide(descriptor.label.begin(), descriptor.label.end());
        core->device->SetName(wide.c_str());
    }
    DeviceAndQueue pair;
    // Comes after every step that can fail, because constructing DeviceImpl starts the completion
    // thread, which uses the device and the fence.
    pair.device.state_ =
        std::make_shared<detail::DeviceState>(std::make_shared<DeviceImpl>(std::move(core)));
    // Queue and device share one state, so holding just the queue keeps the device alive.
    pair.queue.state_ = pair.device.state_;
    return pair;
}

std::shared_ptr<Core> core_of(const gpu::Device& device) {
    if (!device || !device.state_->other) return nullptr;
    return static_cast<DeviceImpl&>(*device.state_->other).core;
}

// ---- Device ----

void DeviceImpl::set_device_lost_callback(DeviceLostCallback callback) {
    DeviceLostReason reason;
    std::string message;
    {
        // Testing lost and storing the callback under one lock leaves no gap: a loss either finds
        // the callback stored or is seen here and delivered directly, on the calling thread.
        std::lock_guard lock(core->lost_mutex);
        if (!core->lost) {
            core->lost_callback = std::move(callback);
            return;
        }
        if (!callback) return;
        reason = core->lost_reason;
        message = core->lost_message;
    }
    callback(reason, message);
}

void DeviceImpl::destroy() {
    if (core->is_destroyed()) return;
    // Has to come before destroyed is set, since submit_locked() refuses work from then on and
    // pending uploads could no longer be flushed.
    wait_idle();
    {
        std::lock_guard lock(core->mutex);
        core->destroyed = true;
    }
    core->report_lost(DeviceLostReason::destroyed, "Device destroyed");
}

// Marks the device lost without removing it, so the GPU may still finish its work. The notify
// wakes the completion thread, which would otherwise sleep on with maps left to fail.
void DeviceImpl::lose_for_testing() {
    core->report_lost(DeviceLostReason::unknown, "The driver reported the device lost");
    std::lock_guard lock(core->mutex);
    core->changed.notify_all();
}

void remove_device_for_testing(const gpu::Device& device) {
    auto core = core_of(device);
    if (!core) return;
    std::lock_guard lock(core->mutex);
    auto allocator = core->take_allocator();
    if (!allocator) return;
    Com<ID3D12GraphicsCommandList> list;
    if (FAILED(core->device->CreateCommandList(0, D3D12_COMMAND_LIST_TYPE_DIRECT, allocator->get(),
                                               nullptr, IID_ID3D12GraphicsCommandList,
                                               list.put()))) {
        return;
    }
    ID3D12CommandList* lists[] = {list.get()};
    // The list was never closed. Direct3D 12 treats executing an open list as an error and removes
    // the device, which gives a real removal and not just a reported one.
    core->queue->ExecuteCommandLists(1, lists);
}

std::function<bool()> DeviceImpl::loss_probe() const {
    // Captures the shared core, not this, so the probe still works after the DeviceImpl is gone.
    return [core = core] { return core->is_lost(); };
}

}  // namespace kavrel::gpu::d3d12
