// The device-lost flag of each watched device and the process-wide device-loss hooks.

#include <string>

#include "painter/device_loss.hpp"
#include "painter/painter.hpp"

namespace kavrel::painter {
namespace {

// Set once: the first setter claims the cell, fills it, then publishes it.
std::atomic<bool> hooks_claimed{false};
std::atomic<bool> hooks_ready{false};
DeviceLossHooks installed_hooks;

// Raises its own device's flag; runs once, on whichever thread the GPU layer reports the loss.
void device_lost_callback(const DeviceLostFlag& flag, gpu::DeviceLostReason reason,
                          const std::string& message) {
    flag->store(true, std::memory_order_relaxed);
    if (const DeviceLossHooks* hooks = device_loss_hooks(); hooks && hooks->on_device_lost) {
        const std::string text = std::string(gpu::to_string(reason)) + ": " + message;
        hooks->on_device_lost(text);
    }
}

void register_loss_callback(const gpu::Device& device, DeviceLostFlag flag) {
    device.set_device_lost_callback(
        [flag = std::move(flag)](gpu::DeviceLostReason reason, std::string message) {
            device_lost_callback(flag, reason, message);
        });
}

}  // namespace

DeviceLostFlag make_device_lost_flag() { return std::make_shared<std::atomic<bool>>(false); }

void set_device_loss_hooks(DeviceLossHooks hooks) {
    bool expected = false;
    if (!hooks_claimed.compare_exchange_strong(expected, true)) return;
    installed_hooks = hooks;
    hooks_ready.store(true, std::memory_order_release);
}

const DeviceLossHooks* device_loss_hooks() {
    return hooks_ready.load(std::memory_order_acquire) ? &installed_hooks : nullptr;
}

bool is_device_lost(const Painter& painter) {
    return painter.device_lost->load(std::memory_order_relaxed);
}

void watch_device_loss(Painter& painter) {
    if (!painter.render_state) return;
    painter.device_lost = make_device_lost_flag();
    register_loss_callback(painter.render_state->device, painter.device_lost);
    if (const DeviceLossHooks* hooks = device_loss_hooks(); hooks && hooks->on_new_device) {
        hooks->on_new_device(*painter.render_state);
    }
}

}  // namespace kavrel::painter
