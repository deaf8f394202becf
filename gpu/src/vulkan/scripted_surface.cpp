// Scripted surfaces: headless surfaces for tests, whose frames are plain textures and whose
// acquire results come from the test's script.

#include <algorithm>

#include "gpu/testing.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::invalid;
using detail::SurfaceScriptState;

// Builds a surface without a window and lets a test steer it through a script that shares its
// state. Configuring creates a ring of plain textures, acquiring hands them out in turn with the
// next scripted status, and presenting records the texture for the test to look at. The surface
// and the script point to one `SurfaceScriptState`, whose mutex guards the queue of statuses, the
// size limit, the ring and the presentation record. A surface must be configured before it can be
// acquired. This overload uses the default descriptor.
Result<ScriptedSurface> Instance::create_scripted_surface() const {
    return create_scripted_surface(ScriptedSurfaceDescriptor{});
}

Result<ScriptedSurface> Instance::create_scripted_surface(
    const ScriptedSurfaceDescriptor& descriptor) const {
    if (!state_) return invalid("create_scripted_surface: no instance");
    auto script = std::make_shared<SurfaceScriptState>();
    script->instance = state_;
    script->formats = descriptor.formats;
    script->max_width = descriptor.max_width;
    script->max_height = descriptor.max_height;
    ScriptedSurface made;
    made.surface.state_ = std::make_shared<detail::SurfaceState>();
    // The surface takes a copy of the pointer and the script handle the original, so either one
    // keeps the shared state alive without the other.
    made.surface.state_->script = script;
    made.script.state_ = std::move(script);
    return made;
}

// Statuses are used first in, first out, one for each acquire that gets past the configuration and
// device-loss checks.
void SurfaceScript::push(SurfaceStatus status) {
    std::lock_guard lock(state_->mutex);
    state_->statuses.push_back(status);
}

// Takes effect at the next configure; the current configuration and its textures keep their size.
void SurfaceScript::set_max_extent(std::uint32_t width, std::uint32_t height) {
    std::lock_guard lock(state_->mutex);
    state_->max_width = width;
    state_->max_height = height;
}

std::size_t SurfaceScript::presented_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->presented;
}

// Shares the texture's state, so it outlives a later configure that replaces the ring. Before the
// first present the returned handle is empty.
Texture SurfaceScript::last_presented() const {
    std::lock_guard lock(state_->mutex);
    Texture texture;
    texture.state_ = state_->last_presented;
    return texture;
}

std::optional<SurfaceConfiguration> SurfaceScript::configuration() const {
    std::lock_guard lock(state_->mutex);
    return state_->configuration;
}

namespace detail {

SurfaceCapabilities scripted_capabilities(const SurfaceScriptState& script,
                                          const AdapterState& adapter) {
    SurfaceCapabilities capabilities;
    // An adapter of another instance gets empty capabilities, which offer no format at all.
    if (adapter.instance != script.instance) return capabilities;
    capabilities.formats = script.formats;
    capabilities.present_modes = {PresentMode::auto_vsync, PresentMode::auto_no_vsync,
                                  PresentMode::fifo};
    capabilities.alpha_modes = {CompositeAlphaMode::opaque};
    capabilities.usages =
        TextureUsage::render_attachment | TextureUsage::copy_src | TextureUsage::copy_dst;
    return capabilities;
}

Result<SurfaceConfiguration> configure_scripted(SurfaceScriptState& script, const Device& device,
                                                const SurfaceConfiguration& c) {
    // The size is checked as requested, before it is clamped. No lock is needed yet, as the
    // capabilities read only fields outside the mutex.
    if (auto status = check_configuration(
            scripted_capabilities(script, *adapter_of(*device.state_)), device.limits(), c);
        !status) {
        return status.error();
    }
    SurfaceConfiguration applied = c;
    {
        std::lock_guard lock(script.mutex);
        // A request for 800x600 on a surface limited to 640x480 yields 640x480, and the caller
        // learns the real size from the returned configuration.
        applied.width = std::min(c.width, script.max_width);
        applied.height = std::min(c.height, script.max_height);
    }
    if (applied.width == 0 || applied.height == 0) {
        return invalid("configure: the surface has no area");
    }
    // As many frames as a swapchain would hold, so a presented frame stays readable for a while.
    const std::uint32_t count = std::max(c.desired_maximum_frame_latency, 1u) + 1;
    std::vector<std::shared_ptr<TextureState>> images;
    for (std::uint32_t i = 0; i < count; ++i) {
        // `copy_src` is added even if the configuration lacks it, so that a test can read a frame
        // back.
        auto texture = device.create_texture({"surface texture",
                                              {applied.width, applied.height, 1},
                                              1,
                                              1,
                                              TextureDimension::d2,
                                              c.format,
                                              c.usage | TextureUsage::copy_src,
                                              c.view_formats});
        if (!texture) return texture.error();
        images.push_back(texture->state_);
    }
    // The state changes only once all textures exist, so a failed configure leaves the previous
    // configuration usable.
    std::lock_guard lock(script.mutex);
    script.configuration = applied;
    script.device_lost = loss_probe(*device.state_);
    script.images = std::move(images);
    script.next_image = 0;
    return applied;
}

SurfaceTexture acquire_scripted(const std::shared_ptr<SurfaceScriptState>& script) {
    SurfaceTexture out;
    std::lock_guard lock(script->mutex);
    if (!script->configuration) {
        invalid("acquire: the surface is not configured");
        out.status = SurfaceStatus::validation;
        return out;
    }
    // Checked before the script is read, so a lost device consumes no scripted status.
    if (script->device_lost()) {
        out.status = SurfaceStatus::lost;
        return out;
    }
    // With no status left in the script, acquires succeed.
    out.status = SurfaceStatus::success;
    if (!script->statuses.empty()) {
        out.status = script->statuses.front();
        script->statuses.pop_front();
    }
    // Other statuses carry no frame, and the ring does not advance for them.
    if (out.status != SurfaceStatus::success && out.status != SurfaceStatus::suboptimal) return out;
    auto frame = std::make_unique<SurfaceFrameState>();
    frame->script = script;
    frame->image = static_cast<std::uint32_t>(script->next_image);
    frame->texture = script->images[script->next_image];
    // Wraps around: three textures are handed out as 0, 1, 2, 0.
    script->next_image = (script->next_image + 1) % script->images.size();
    out.frame.state_ = std::move(frame);
    return out;
}

Status present_scripted(SurfaceFrameState& frame) {
    auto& script = *frame.script;
    std::lock_guard lock(script.mutex);
    // A failed present changes neither the count nor the last presented texture.
    if (script.device_lost()) return Error{ErrorKind::device_lost, "present: the device is lost"};
    ++script.presented;
    script.last_presented = frame.texture;
    return {};
}

}  // namespace detail
}  // namespace kavrel::gpu
