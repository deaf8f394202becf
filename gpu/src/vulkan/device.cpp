// Devices: creation against the adapter's limits, the queue's submissions and their completion
// thread, staging memory, and device-loss reporting.

#include <algorithm>
#include <chrono>

#include "gpu/testing.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::DeviceCore;
using detail::DeviceState;
using detail::StagingChunk;
using detail::Submission;

namespace detail {

// The message is logged before it is moved into the Error, since the move may leave the string
// empty.
Error invalid(std::string message) {
    log::error(log_target, "{}", message);
    return Error{ErrorKind::validation, std::move(message)};
}

std::string_view result_name(VkResult result) {
    switch (result) {
        case VK_SUCCESS:
            return "VK_SUCCESS";
        case VK_NOT_READY:
            return "VK_NOT_READY";
        case VK_TIMEOUT:
            return "VK_TIMEOUT";
        case VK_SUBOPTIMAL_KHR:
            return "VK_SUBOPTIMAL_KHR";
        case VK_ERROR_OUT_OF_HOST_MEMORY:
            return "VK_ERROR_OUT_OF_HOST_MEMORY";
        case VK_ERROR_OUT_OF_DEVICE_MEMORY:
            return "VK_ERROR_OUT_OF_DEVICE_MEMORY";
        case VK_ERROR_INITIALIZATION_FAILED:
            return "VK_ERROR_INITIALIZATION_FAILED";
        case VK_ERROR_DEVICE_LOST:
            return "VK_ERROR_DEVICE_LOST";
        case VK_ERROR_LAYER_NOT_PRESENT:
            return "VK_ERROR_LAYER_NOT_PRESENT";
        case VK_ERROR_EXTENSION_NOT_PRESENT:
            return "VK_ERROR_EXTENSION_NOT_PRESENT";
        case VK_ERROR_FEATURE_NOT_PRESENT:
            return "VK_ERROR_FEATURE_NOT_PRESENT";
        case VK_ERROR_INCOMPATIBLE_DRIVER:
            return "VK_ERROR_INCOMPATIBLE_DRIVER";
        case VK_ERROR_SURFACE_LOST_KHR:
            return "VK_ERROR_SURFACE_LOST_KHR";
        case VK_ERROR_OUT_OF_DATE_KHR:
            return "VK_ERROR_OUT_OF_DATE_KHR";
        case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR:
            return "VK_ERROR_NATIVE_WINDOW_IN_USE_KHR";
        // A code without a case here gets this generic name; driver_error prints the number beside
        // it, so the log still tells such codes apart.
        default:
            return "VkResult";
    }
}

// Both out-of-memory codes become out_of_memory, a lost device becomes device_lost, and any other
// code becomes internal. This only builds and logs the Error; marking the device lost is left to
// check.
Error driver_error(std::string_view what, VkResult result) {
    const ErrorKind kind =
        result == VK_ERROR_OUT_OF_HOST_MEMORY || result == VK_ERROR_OUT_OF_DEVICE_MEMORY
            ? ErrorKind::out_of_memory
        : result == VK_ERROR_DEVICE_LOST ? ErrorKind::device_lost
                                         : ErrorKind::internal;
    std::string message =
        fmt::format("{} failed: {} ({})", what, result_name(result), static_cast<int>(result));
    log::error(log_target, "{}", message);
    return Error{kind, std::move(message)};
}

// Makes writes from earlier commands visible to later commands and to host reads. submit_locked
// records it at the end of the uploads buffer, so the buffers that follow see the uploaded data.
void full_barrier(const DeviceCore& core, VkCommandBuffer buffer) {
    VkMemoryBarrier barrier{VK_STRUCTURE_TYPE_MEMORY_BARRIER};
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask =
        VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT | VK_ACCESS_HOST_READ_BIT;
    core.vk.vkCmdPipelineBarrier(buffer, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT,
                                 VK_PIPELINE_STAGE_ALL_COMMANDS_BIT | VK_PIPELINE_STAGE_HOST_BIT, 0,
                                 1, &barrier, 0, nullptr, 0, nullptr);
}

// Teardown runs in dependency order. Once the device is idle, retire moves the submissions'
// staging into free_staging, so the loops below reach those chunks too. Clearing in_flight and
// upload_keep releases the held objects while the device still exists. A null device means
// creation failed, and there is nothing to undo.
DeviceCore::~DeviceCore() {
    if (!device) return;
    vk.vkDeviceWaitIdle(device);
    for (auto& submission : in_flight) retire(submission);
    in_flight.clear();
    for (auto& chunk : upload_staging) destroy_staging(chunk);
    for (auto& chunk : free_staging) destroy_staging(chunk);
    upload_keep.clear();
    for (auto& [key, pass] : render_passes) vk.vkDestroyRenderPass(device, pass, nullptr);
    // Destroying the pool also frees the command buffers still allocated from it, such as an
    // uploads buffer that was never submitted.
    if (pool) vk.vkDestroyCommandPool(device, pool, nullptr);
    vk.vkDestroyDevice(device, nullptr);
}

// Only the first report counts: a device lost by the driver and destroyed later keeps the driver's
// reason. With no callback set, the reason and message stay stored for set_device_lost_callback to
// hand out.
void DeviceCore::report_lost(DeviceLostReason reason, std::string message) {
    DeviceLostCallback callback;
    {
        std::lock_guard lock(lost_mutex);
        if (lost) return;
        lost = true;
        lost_reason = reason;
        lost_message = std::move(message);
        if (!lost_callback) return;
        lost_reported = true;
        // The callback is moved out and called after the lock is released, so it can query or
        // re-register on the device without blocking on lost_mutex. It also runs at most once per
        // registration.
        callback = std::move(lost_callback);
        lost_callback = nullptr;
    }
    // Reading the reason and message without the lock works because they are written only on the
    // first report, which is this one.
    callback(lost_reason, lost_message);
}

namespace {
constexpr std::string_view driver_lost_message = "The driver reported the device lost";
}

// Wraps a Vulkan call and hands its result through unchanged, so whichever wrapped call first sees
// the loss reports it and callers still handle the code as usual.
VkResult DeviceCore::check(VkResult result) {
    if (result == VK_ERROR_DEVICE_LOST) {
        report_lost(DeviceLostReason::unknown, std::string(driver_lost_message));
    }
    return result;
}

// Takes mutex itself, so code already holding it, such as submit_locked, reads the destroyed field
// directly.
bool DeviceCore::is_destroyed() {
    std::lock_guard lock(mutex);
    return destroyed;
}

// Uses lost_mutex rather than mutex, which lets submit_locked and run_completion call it while
// holding mutex. The order is mutex first, then lost_mutex.
bool DeviceCore::is_lost() {
    std::lock_guard lock(lost_mutex);
    return lost;
}

void DeviceCore::set_label(VkObjectType type, std::uint64_t handle, const std::string& label) {
    if (!debug_utils || discard_labels || label.empty()) return;
    VkDebugUtilsObjectNameInfoEXT info{VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT};
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = label.c_str();
    // The naming function belongs to an instance extension, so it comes from the instance's table
    // rather than the device's.
    instance_vk().vkSetDebugUtilsObjectNameEXT(device, &info);
}

// Bit i of bits allows memory type i. A type must have all wanted flags; preferred flags only
// decide between those that do. With bits 0b0110, where type 1 has only the wanted flags and type
// 2 has both sets, the result is 2; if type 2 lacked the preferred flags, it would be 1. With
// preferred 0, the first type that has the wanted flags is returned.
std::optional<std::uint32_t> DeviceCore::memory_type(std::uint32_t bits,
                                                     VkMemoryPropertyFlags wanted,
                                                     VkMemoryPropertyFlags preferred) {
    const auto& memory = adapter->memory;
    std::optional<std::uint32_t> fallback;
    for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i) {
        if (!(bits & (1u << i))) continue;
        const auto flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & wanted) != wanted) continue;
        if ((flags & preferred) == preferred) return i;
        if (!fallback) fallback = i;
    }
    return fallback;
}

// The caller owns the returned memory. If chosen is not null, it receives the full flags of the
// type picked, which is how a caller learns whether the preferred flags were obtained.
Result<VkDeviceMemory> DeviceCore::allocate(const VkMemoryRequirements& requirements,
                                            VkMemoryPropertyFlags wanted,
                                            VkMemoryPropertyFlags preferred,
                                            VkMemoryPropertyFlags* chosen) {
    const auto type = memory_type(requirements.memoryTypeBits, wanted, preferred);
    if (!type) return Error{ErrorKind::out_of_memory, "no memory type fits the resource"};
    VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = *type;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    const VkResult result = check(vk.vkAllocateMemory(device, &info, nullptr, &memory));
    if (result != VK_SUCCESS) return driver_error("vkAllocateMemory", result);
    if (chosen) *chosen = adapter->memory.memoryTypes[*type].propertyFlags;
    return memory;
}

// Null handles are skipped, so take_staging can use this on a half-built chunk. Freeing the memory
// also ends its mapping, and the reset leaves no stale handle or data pointer behind.
void DeviceCore::destroy_staging(StagingChunk& chunk) {
    if (chunk.buffer) vk.vkDestroyBuffer(device, chunk.buffer, nullptr);
    if (chunk.memory) vk.vkFreeMemory(device, chunk.memory, nullptr);
    chunk = {};
}

// Ownership of the chunk passes to the caller; it returns to free_staging when the submission
// carrying it is retired. Until then no other upload can be given the same memory.
Result<StagingChunk> DeviceCore::take_staging(VkDeviceSize size) {
    // The smallest free chunk that fits and is not far too big.
    auto best = free_staging.end();
    for (auto it = free_staging.begin(); it != free_staging.end(); ++it) {
        // The upper bound is four times the request but at least 65536, so small requests can
        // still reuse modest chunks. A request for 10000 bytes accepts chunks of 10000 to 65536;
        // one for 100000 accepts up to 400000.
        if (it->size >= size && it->size <= std::max<VkDeviceSize>(size * 4, 65536) &&
            (best == free_staging.end() || it->size < best->size)) {
            best = it;
        }
    }
    if (best != free_staging.end()) {
        StagingChunk chunk = *best;
        free_staging.erase(best);
        return chunk;
    }
    // New chunks are sized in powers of two from 4096 up, which makes later reuse likelier: 10000
    // bytes gives 16384, and a request of 0 still gives 4096.
    VkDeviceSize rounded = 4096;
    while (rounded < size) rounded *= 2;
    StagingChunk chunk;
    chunk.size = rounded;
    VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    info.size = rounded;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    VkResult result = check(vk.vkCreateBuffer(device, &info, nullptr, &chunk.buffer));
    if (result != VK_SUCCESS) return driver_error("vkCreateBuffer", result);
    VkMemoryRequirements requirements{};
    vk.vkGetBufferMemoryRequirements(device, chunk.buffer, &requirements);
    // Host-coherent memory means that writes through the mapping need no explicit flush before the
    // device reads them.
    auto memory = allocate(
        requirements, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0,
        nullptr);
    if (!memory) {
        destroy_staging(chunk);
        return memory.error();
    }
    chunk.memory = memory.value();
    vk.vkBindBufferMemory(device, chunk.buffer, chunk.memory, 0);
    void* data = nullptr;
    // The chunk is mapped once and stays mapped while it moves between free_staging and
    // submissions, so reuse costs no further map call.
    result = vk.vkMapMemory(device, chunk.memory, 0, VK_WHOLE_SIZE, 0, &data);
    if (result != VK_SUCCESS) {
        destroy_staging(chunk);
        return driver_error("vkMapMemory", result);
    }
    chunk.data = static_cast<std::byte*>(data);
    return chunk;
}

// The buffer comes back already recording, ready for commands. It is begun for a single
// submission, and submit_locked's free_after list is how it gets back to the pool.
Result<VkCommandBuffer> DeviceCore::allocate_command_buffer() {
    VkCommandBufferAllocateInfo info{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
    info.commandPool = pool;
    info.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    info.commandBufferCount = 1;
    VkCommandBuffer buffer = VK_NULL_HANDLE;
    VkResult result = check(vk.vkAllocateCommandBuffers(device, &info, &buffer));
    if (result != VK_SUCCESS) return driver_error("vkAllocateCommandBuffers", result);
    VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    result = vk.vkBeginCommandBuffer(buffer, &begin);
    if (result != VK_SUCCESS) {
        vk.vkFreeCommandBuffers(device, pool, 1, &buffer);
        return driver_error("vkBeginCommandBuffer", result);
    }
    return buffer;
}

// Uploads between two submissions share one buffer, opened on first use. submit_locked closes it
// and resets the handle, so the next upload opens a new one.
Result<VkCommandBuffer> DeviceCore::upload_commands() {
    if (!uploads) {
        auto buffer = allocate_command_buffer();
        if (!buffer) return buffer;
        uploads = buffer.value();
    }
    return uploads;
}

// On a hit, info is ignored, so the key must tell apart every difference in info that matters. The
// cache owns the passes until the core is destroyed; callers must not destroy them. A failure
// returns a null handle and is not cached, so a later call tries again.
VkRenderPass DeviceCore::render_pass(const RenderPassKey& key, const VkRenderPassCreateInfo& info) {
    if (const auto it = render_passes.find(key); it != render_passes.end()) return it->second;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (check(vk.vkCreateRenderPass(device, &info, nullptr, &pass)) != VK_SUCCESS) {
        return VK_NULL_HANDLE;
    }
    render_passes.emplace(key, pass);
    return pass;
}

// Call this only once the device is done with the work, or if the work never reached the queue. It
// changes free_staging and the command pool, which mutex guards while other threads run. It leaves
// submission.keep alone, so the caller decides where those objects are released.
void DeviceCore::retire(Submission& submission) {
    if (submission.fence) vk.vkDestroyFence(device, submission.fence, nullptr);
    submission.fence = VK_NULL_HANDLE;
    for (auto& chunk : submission.staging) free_staging.push_back(chunk);
    submission.staging.clear();
    for (VkCommandBuffer buffer : submission.free_buffers) {
        vk.vkFreeCommandBuffers(device, pool, 1, &buffer);
    }
    submission.free_buffers.clear();
}

// The caller holds mutex, which also serialises use of the queue and keeps serials in the same
// order as in_flight. Pending uploads are folded in, so even a call with empty arguments flushes
// them; wait_idle relies on that.
Status DeviceCore::submit_locked(std::vector<VkCommandBuffer> buffers,
                                 std::vector<std::shared_ptr<void>> keep,
                                 const std::vector<VkSemaphore>& waits,
                                 const std::vector<VkSemaphore>& signals,
                                 std::vector<VkCommandBuffer> free_after) {
    Submission submission;
    submission.free_buffers = std::move(free_after);
    if (uploads) {
        full_barrier(*this, uploads);
        vk.vkEndCommandBuffer(uploads);
        // The uploads go first so that the caller's buffers see their results: buffers A and B
        // with pending uploads U are submitted as U, A, B.
        buffers.insert(buffers.begin(), uploads);
        // The uploads buffer goes back to the pool with the submission.
        submission.free_buffers.push_back(uploads);
        uploads = VK_NULL_HANDLE;
        for (auto& item : upload_keep) keep.push_back(std::move(item));
        upload_keep.clear();
        submission.staging = std::move(upload_staging);
        upload_staging.clear();
    }
    // With no uploads and no work there is nothing to track, so no serial is used and the call
    // succeeds.
    if (buffers.empty() && waits.empty() && signals.empty()) return {};
    if (destroyed || stopping || is_lost()) {
        // Nothing runs on a lost or destroyed device (or one whose handles are all gone); what
        // the work held is released at once.
        retire(submission);
        return Error{ErrorKind::device_lost,
                     destroyed ? "the device is destroyed" : "the device is lost"};
    }

    VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
    VkResult result = check(vk.vkCreateFence(device, &fence_info, nullptr, &submission.fence));
    if (result != VK_SUCCESS) {
        // Nothing was queued, but the submission still joins in_flight with a null fence. The
        // completion thread counts it as finished once it reaches the front, so its resources are
        // released after those of earlier submissions and its serial still completes.
        submission.fence = VK_NULL_HANDLE;
        submission.keep = std::move(keep);
        submission.serial = ++submitted_serial;
        in_flight.push_back(std::move(submission));
        changed.notify_all();
        return driver_error("vkCreateFence", result);
    }
    // Vulkan wants one stage mask per wait semaphore. With all commands selected, no command in
    // the batch starts before the semaphores are signalled.
    std::vector<VkPipelineStageFlags> stages(waits.size(), VK_PIPELINE_STAGE_ALL_COMMANDS_BIT);
    VkSubmitInfo info{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    info.commandBufferCount = static_cast<std::uint32_t>(buffers.size());
    info.pCommandBuffers = buffers.data();
    info.waitSemaphoreCount = static_cast<std::uint32_t>(waits.size());
    info.pWaitSemaphores = waits.data();
    info.pWaitDstStageMask = stages.data();
    info.signalSemaphoreCount = static_cast<std::uint32_t>(signals.size());
    info.pSignalSemaphores = signals.data();
    result = check(vk.vkQueueSubmit(queue, 1, &info, submission.fence));
    // From here the submission holds the references, so the objects the commands use outlive their
    // execution; run_completion drops them after the fence.
    submission.keep = std::move(keep);
    if (result != VK_SUCCESS) {
        // Nothing runs; release what the submission held once the device is idle.
        vk.vkDestroyFence(device, submission.fence, nullptr);
        submission.fence = VK_NULL_HANDLE;
        in_flight.push_back(std::move(submission));
        in_flight.back().serial = ++submitted_serial;
        changed.notify_all();
        return driver_error("vkQueueSubmit", result);
    }
    submission.serial = ++submitted_serial;
    in_flight.push_back(std::move(submission));
    // Wakes the completion thread, which sleeps while in_flight is empty.
    changed.notify_all();
    return {};
}

}  // namespace detail

// ---- The completion thread ----

DeviceState::DeviceState(std::shared_ptr<DeviceCore> c) : core(std::move(c)) {
    // The thread starts in the constructor body, once core is set, because run_completion uses it
    // at once.
    completion = std::thread([this] { run_completion(); });
}

// The other back end runs its own completion.
DeviceState::DeviceState(std::shared_ptr<backend::Device> o) : other(std::move(o)) {}

// wait_idle flushes uploads and drains submissions and mappings first. Then stopping is set under
// the mutex, so the completion thread cannot miss it between its check and its wait. The join
// comes before core is released, as the thread uses it through this object.
DeviceState::~DeviceState() {
    if (!core) return;
    wait_idle();
    {
        std::lock_guard lock(core->mutex);
        core->stopping = true;
    }
    core->changed.notify_all();
    completion.join();
}

// One thread retires submissions strictly in order, front first. Each pass delivers ready
// mappings, then sleeps or waits on the oldest fence. After every stretch without the lock it
// starts over or re-reads the shared state.
void DeviceState::run_completion() {
    std::unique_lock lock(core->mutex);
    while (true) {
        // Mapping requests whose work is done complete first, outside the lock; on a lost
        // device they all fail, as its memory holds nothing defined.
        std::vector<detail::PendingMap> ready;
        auto& maps = core->pending_maps;
        const bool lost = core->is_lost();
        for (auto it = maps.begin(); it != maps.end();) {
            // A mapping with after_serial 5 stays queued while completed_serial is 4 and becomes
            // ready once submission 5 is retired.
            if (lost || it->after_serial <= core->completed_serial) {
                ready.push_back(std::move(*it));
                it = maps.erase(it);
            } else {
                ++it;
            }
        }
        if (!ready.empty()) {
            // These mappings have left pending_maps but their callbacks have not run yet; the flag
            // stops wait_idle from returning in that gap.
            core->delivering = true;
            lock.unlock();
            for (auto& map : ready) {
                MapCallback callback;
                {
                    std::lock_guard buffer_lock(map.buffer->mutex);
                    // The request may have been ended while no lock was held; a buffer no longer
                    // pending is left as it is and its callback is not called from here.
                    if (map.buffer->map_state != MapState::pending) continue;
                    map.buffer->map_state = lost ? MapState::unmapped : MapState::mapped;
                    // The callback is taken out under the buffer's lock and called after that lock
                    // is released, so it can use the buffer straight away.
                    callback = std::move(map.buffer->map_callback);
                    map.buffer->map_callback = nullptr;
                }
                if (!callback) continue;
                callback(lost ? Status(Error{ErrorKind::device_lost, "the device is lost"})
                              : Status::success());
            }
            ready.clear();
            lock.lock();
            core->delivering = false;
            core->changed.notify_all();
            continue;
        }
        // stopping is looked at only when in_flight is empty, so the thread never exits with
        // submissions still to retire.
        if (core->in_flight.empty()) {
            if (core->stopping) return;
            core->changed.wait(lock);
            continue;
        }
        Submission& front = core->in_flight.front();
        // The handle is copied because the lock is dropped during the wait. The entry itself stays
        // at the front, since only this thread removes entries while it runs.
        const VkFence fence = front.fence;
        VkResult result = VK_SUCCESS;
        if (fence) {
            lock.unlock();
            result = core->check(
                core->vk.vkWaitForFences(core->device, 1, &fence, VK_TRUE, 100'000'000));
            lock.lock();
            // The wait lasts at most 100 ms, and a timeout goes back to the top so that new
            // mappings or a loss are noticed meanwhile. Any other result, errors included, counts
            // as finished, which lets in_flight drain on a lost device.
            if (result == VK_TIMEOUT) continue;
        }
        Submission done = std::move(core->in_flight.front());
        core->in_flight.pop_front();
        // Serials rise along in_flight, so storing the latest one marks all earlier submissions as
        // complete too.
        core->completed_serial = done.serial;
        core->retire(done);
        {
            // Objects whose last reference the submission held go here, without the lock.
            lock.unlock();
            done.keep.clear();
            lock.lock();
        }
        core->changed.notify_all();
    }
}

void DeviceState::wait_idle() {
    if (other) return other->wait_idle();
    std::unique_lock lock(core->mutex);
    // Uploads recorded but not yet submitted would otherwise never reach in_flight, and the wait
    // would miss them.
    if (!core->destroyed) core->submit_locked({}, {}, {}, {});
    // The completion thread does the actual work; this only sleeps until no submission, queued
    // mapping or running mapping callback is left.
    core->changed.wait(lock, [&] {
        return core->in_flight.empty() && core->pending_maps.empty() && !core->delivering;
    });
}

// ---- Adapter::request_device ----

Result<DeviceAndQueue> Adapter::request_device(const DeviceDescriptor& descriptor) const {
    if (state_->other) return state_->other->request_device(*this, descriptor);
    const auto& adapter = *state_;
    if (auto unmet = first_unmet_limit(descriptor.required_limits, adapter.limits)) {
        return Error{ErrorKind::unsupported, fmt::format("Unsupported device request: {}", *unmet)};
    }
    if (!contains(adapter.features, descriptor.required_features)) {
        return Error{ErrorKind::unsupported,
                     "Unsupported device request: a required feature is not offered"};
    }

    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queue{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queue.queueFamilyIndex = adapter.queue_family;
    queue.queueCount = 1;
    queue.pQueuePriorities = &priority;
    // Robust buffer access keeps out-of-range reads (indices beyond a mesh) inside the buffers.
    VkPhysicalDeviceFeatures enabled{};
    const auto& offered = adapter.vk_features;
    if (!offered.robustBufferAccess) {
        return Error{ErrorKind::unsupported,
                     "Unsupported device request: the adapter offers no robust buffer access"};
    }
    enabled.robustBufferAccess = VK_TRUE;
    // These optional features are switched on whenever the adapter has them, without being
    // requested. The texture compression formats below are enabled only on request.
    enabled.independentBlend = offered.independentBlend;
    enabled.samplerAnisotropy = offered.samplerAnisotropy;
    enabled.fillModeNonSolid = offered.fillModeNonSolid;
    enabled.depthClamp = offered.depthClamp;
    enabled.textureCompressionBC =
        contains(descriptor.required_features, Features::texture_compression_bc);
    enabled.textureCompressionETC2 =
        contains(descriptor.required_features, Features::texture_compression_etc2);
    enabled.textureCompressionASTC_LDR =
        contains(descriptor.required_features, Features::texture_compression_astc);
    std::vector<const char*> extensions;
    if (adapter.has_swapchain) extensions.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queue;
    info.pEnabledFeatures = &enabled;
    info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();

    auto core = std::make_shared<DeviceCore>();
    core->adapter = state_;
    VkResult result =
        adapter.instance->vk.vkCreateDevice(adapter.physical, &info, nullptr, &core->device);
    if (result != VK_SUCCESS) {
        // With a null handle, the core's destructor returns early and calls nothing through the
        // device table, which is not loaded yet.
        core->device = VK_NULL_HANDLE;
        return detail::driver_error("vkCreateDevice", result);
    }
    // The table must be filled before any use of core->vk, including the destructor's calls on the
    // failure path further down.
    volkLoadDeviceTable(&core->vk, core->device);
    core->vk.vkGetDeviceQueue(core->device, adapter.queue_family, 0, &core->queue);
    // The device reports the limits that were asked for, not the adapter's possibly higher ones.
    core->limits = descriptor.required_limits;
    core->features = descriptor.required_features;
    core->debug_utils = adapter.instance->debug_utils;
    core->discard_labels =
        contains(adapter.instance->descriptor.flags, InstanceFlags::discard_labels);
    const auto supports_depth = [&](VkFormat format) {
        VkFormatProperties properties{};
        adapter.instance->vk.vkGetPhysicalDeviceFormatProperties(adapter.physical, format,
                                                                 &properties);
        return (properties.optimalTilingFeatures &
                VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0;
    };
    // The fallback needs no check: Vulkan guarantees depth attachment support for at least one
    // format of each of these two pairs.
    core->depth24plus = supports_depth(VK_FORMAT_X8_D24_UNORM_PACK32)
                            ? VK_FORMAT_X8_D24_UNORM_PACK32
                            : VK_FORMAT_D32_SFLOAT;
    core->depth24plus_stencil8 = supports_depth(VK_FORMAT_D24_UNORM_S8_UINT)
                                     ? VK_FORMAT_D24_UNORM_S8_UINT
                                     : VK_FORMAT_D32_SFLOAT_S8_UINT;
    VkCommandPoolCreateInfo pool{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
    // Command buffers here are short-lived: each is recorded once, submitted and freed by retire,
    // never reset for reuse.
    pool.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
    pool.queueFamilyIndex = adapter.queue_family;
    result = core->vk.vkCreateCommandPool(core->device, &pool, nullptr, &core->pool);
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateCommandPool", result);
    core->set_label(VK_OBJECT_TYPE_DEVICE, reinterpret_cast<std::uint64_t>(core->device),
                    descriptor.label);

    DeviceAndQueue pair;
    // This starts the completion thread, so it comes last, when the core is fully set up. Device
    // and queue share the state, which lives until the last handle is gone.
    pair.device.state_ = std::make_shared<DeviceState>(std::move(core));
    pair.queue.state_ = pair.device.state_;
    return pair;
}

// ---- Device ----

Queue Device::queue() const {
    Queue queue;
    queue.state_ = state_;
    return queue;
}

const Limits& Device::limits() const {
    return state_->other ? state_->other->limits() : state_->core->limits;
}
Features Device::features() const {
    return state_->other ? state_->other->features() : state_->core->features;
}
AdapterInfo Device::adapter_info() const {
    return state_->other ? state_->other->adapter_info() : state_->core->adapter->info;
}

std::function<bool()> detail::loss_probe(const DeviceState& device) {
    if (device.other) return device.other->loss_probe();
    // The probe holds the core, not the DeviceState, so it can outlive the device's handles
    // without keeping the completion thread running.
    return [core = device.core] { return core->is_lost(); };
}

const std::shared_ptr<detail::AdapterState>& detail::adapter_of(const DeviceState& device) {
    return device.other ? device.other->adapter_state() : device.core->adapter;
}

// Before a loss this replaces the earlier callback, and an empty one clears it. After a loss each
// non-empty callback is called right here, on the caller's thread, with the stored reason.
void Device::set_device_lost_callback(DeviceLostCallback callback) const {
    if (state_->other) return state_->other->set_device_lost_callback(std::move(callback));
    auto& core = *state_->core;
    DeviceLostReason reason;
    std::string message;
    {
        std::lock_guard lock(core.lost_mutex);
        if (!core.lost) {
            core.lost_callback = std::move(callback);
            return;
        }
        // Lost already: a late registration is called at once.
        if (!callback) return;
        core.lost_reported = true;
        // Copied under the lock so that the callback can run after it is released.
        reason = core.lost_reason;
        message = core.lost_message;
    }
    callback(reason, message);
}

// Work in progress finishes before destroyed is set; from then on submit_locked refuses new work.
// The Vulkan device itself lives on until the core is released. A second call returns early, and a
// device already lost keeps its first reason.
void Device::destroy() const {
    if (state_->other) return state_->other->destroy();
    auto& core = *state_->core;
    if (core.is_destroyed()) return;
    state_->wait_idle();
    {
        std::lock_guard lock(core.mutex);
        core.destroyed = true;
    }
    core.report_lost(DeviceLostReason::destroyed, "Device destroyed");
}

void Device::wait_idle() const { state_->wait_idle(); }

void lose_device_for_testing(const Device& device) {
    if (!device) return;
    if (device.state_->other) return device.state_->other->lose_for_testing();
    auto& core = *device.state_->core;
    core.report_lost(DeviceLostReason::unknown, std::string(detail::driver_lost_message));
    // The completion thread fails the pending mappings.
    std::lock_guard lock(core.mutex);
    core.changed.notify_all();
}

}  // namespace kavrel::gpu
