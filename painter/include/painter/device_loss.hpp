#pragma once
// The device-lost flag and the process-wide device-loss hooks.
//
// Each watched device has its own flag cell, only ever set to true: a device-lost notification
// (on any thread), a failed surface configuration or a failed buffer upload raises it, and the
// next frame replaces the device. A replacement gets a fresh cell, so a late notification of an
// old device cannot mark the new one lost.
//
// DeviceLossHooks are optional and set once per process (later calls change nothing). They are
// how a host learns that a new renderer exists (it holds none of the old textures) and that a
// device was lost.

#include <atomic>
#include <memory>
#include <string_view>

namespace kavrel::painter {

struct RenderState;

// One device's flag; shared by the painter and the device's lost callback.
using DeviceLostFlag = std::shared_ptr<std::atomic<bool>>;

// A fresh flag holding false.
DeviceLostFlag make_device_lost_flag();

struct DeviceLossHooks {
    // After every newly watched device (first window and each replacement), before the window's
    // surface is installed; on the painter's thread.
    void (*on_new_device)(const RenderState& render_state) = nullptr;
    // "Unknown: message" or "Destroyed: message", on the thread that reported the loss.
    void (*on_device_lost)(std::string_view text) = nullptr;
};

// Installs the hooks; only the first call has an effect.
void set_device_loss_hooks(DeviceLossHooks hooks);
// The installed hooks, or null before set_device_loss_hooks.
const DeviceLossHooks* device_loss_hooks();

}  // namespace kavrel::painter
