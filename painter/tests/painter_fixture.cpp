/*
 * Runs a painter against scripted windows, a manual clock and a context that stores repaint
 * requests. The fixture keeps a handle to the devices it sees in attach and paint, including
 * replacements made during a paint, so teardown can wait for them before it checks the log for GPU
 * errors.
 */
#include "painter_fixture.hpp"

namespace kavrel::painter::testing {

void RecordingContext::request_repaint(ViewportId viewport, std::chrono::nanoseconds delay) {
    std::lock_guard lock(mutex_);
    requests_.push_back({viewport, delay});
}

std::vector<RecordingContext::Request> RecordingContext::take() {
    std::lock_guard lock(mutex_);
    // Leaves an empty list behind, so a request is handed out once.
    return std::exchange(requests_, {});
}

ScriptedWindow::ScriptedWindow(std::uint32_t width, std::uint32_t height) : size{width, height} {}

gpu::Result<gpu::Surface> ScriptedWindow::create_surface(const gpu::Instance& instance) const {
    // Counts down per call: with refusals at 3, three calls fail and the fourth makes a surface. A
    // refused call leaves surfaces_made and scripts as they were.
    if (refusals > 0) {
        --refusals;
        return gpu::Error{gpu::ErrorKind::surface, "the test window refuses a surface"};
    }
    auto made = instance.create_scripted_surface(descriptor);
    if (!made.ok()) return made.error();
    ++surfaces_made;
    scripts.push_back(made->script);
    return made->surface;
}

PainterConfiguration test_configuration() {
    PainterConfiguration configuration = default_painter_configuration();
    // Throws std::bad_variant_access if the default configuration holds another kind of GPU setup.
    auto& setup = std::get<GpuSetupCreateNew>(configuration.gpu_setup);
    setup.instance_descriptor.backends = gpu::Backends::vulkan;
    setup.instance_descriptor.flags = gpu::InstanceFlags::release | gpu::InstanceFlags::validation;
    return configuration;
}

void PainterTest::SetUp() { log_.emplace(); }

void PainterTest::TearDown() {
    for (const gpu::Device& device : devices_) device.wait_idle();
    // Released before the log check, so errors raised by letting go of these handles still fail
    // the test.
    devices_.clear();
    EXPECT_EQ(log_->gpu_errors(), std::vector<std::string>{});
    log_.reset();
}

Painter PainterTest::make_painter(RendererOptions options, bool transparent_backbuffer,
                                  PainterConfiguration configuration) {
    PainterServices services;
    // Shares ownership of the clock and reads it at each call, so advance() takes effect on
    // painters that already exist.
    services.clock = [clock = clock_] { return clock->now; };
    return create_painter(context_, std::move(configuration), options, transparent_backbuffer,
                          std::move(services));
}

void PainterTest::attach(Painter& painter, ViewportId viewport,
                         const std::shared_ptr<ScriptedWindow>& window) {
    const PainterStatus status = set_window(painter, viewport, window);
    // An empty status means success. The ASSERT returns from this helper only, so the calling test
    // carries on after a failure.
    ASSERT_FALSE(status) << to_string(*status);
    if (painter.render_state) devices_.push_back(painter.render_state->device);
}

float PainterTest::paint(Painter& painter, ViewportId viewport,
                         const std::shared_ptr<ScriptedWindow>& window,
                         std::span<const ClippedPrimitive> primitives,
                         ScreenshotRequests requests) {
    TextureChanges changes;
    const float seconds =
        paint_and_update_textures(painter, viewport, 1.0f, {0, 0, 0, 1}, primitives, changes,
                                  std::move(requests), window);
    // A paint can replace a lost device, or leave no render state while a retry is pending.
    // Comparing with the last entry adds a device once over consecutive paints.
    if (painter.render_state &&
        (devices_.empty() || !(devices_.back().state_ == painter.render_state->device.state_))) {
        devices_.push_back(painter.render_state->device);
    }
    return seconds;
}

std::vector<Color32> PainterTest::presented_pixels(const Painter& painter,
                                                   const ScriptedWindow& window) {
    const gpu::Texture texture = window.script().last_presented();
    // No frame has been presented yet, so the result is empty; callers must check before indexing.
    if (!texture) return {};
    // A local handle, since read_texture takes a non-const queue and the painter is const here.
    gpu::Queue queue = painter.render_state->queue;
    return read_texture(painter.render_state->device, queue, texture);
}

}  // namespace kavrel::painter::testing
