#pragma once
// A painter on lavapipe with the validation layer, drawing into scripted surfaces of the GPU
// layer: a recording toolkit context, windows whose surfaces a test scripts (and can refuse),
// and a clock the test moves. Any error of the GPU layer or the driver fails the test.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "gpu/testing.hpp"
#include "gpu_fixture.hpp"
#include "painter/painter.hpp"

namespace kavrel::painter::testing {

// Every repaint request, in order.
class RecordingContext : public ToolkitContext {
  public:
    struct Request {
        ViewportId viewport;
        std::chrono::nanoseconds delay;
        friend bool operator==(const Request&, const Request&) = default;
    };
    void request_repaint(ViewportId viewport, std::chrono::nanoseconds delay) override;
    // The requests so far, which are then forgotten.
    std::vector<Request> take();

  private:
    std::mutex mutex_;
    std::vector<Request> requests_;
};

// A window of a given client size whose surfaces are scripted ones; it can refuse the next
// surfaces it is asked for.
class ScriptedWindow : public Window {
  public:
    explicit ScriptedWindow(std::uint32_t width = 64, std::uint32_t height = 48);
    GLFWwindow* glfw_window() const override { return nullptr; }
    ClientSize client_size() const override { return size; }
    void pre_present_notify() const override { ++pre_present_count; }
    gpu::Result<gpu::Surface> create_surface(const gpu::Instance& instance) const override;

    // The script of the surface made last.
    gpu::SurfaceScript script() const { return scripts.back(); }

    ClientSize size;
    gpu::ScriptedSurfaceDescriptor descriptor;
    mutable int refusals = 0;  // surfaces still to refuse
    mutable int surfaces_made = 0;
    mutable int pre_present_count = 0;
    mutable std::vector<gpu::SurfaceScript> scripts;
};

// A monotonic clock that moves only when told.
struct ManualClock {
    MonotonicInstant now = MonotonicInstant{} + std::chrono::hours(1);
    void advance(std::chrono::nanoseconds by) { now += by; }
};

// The painter's configuration for the test instance: Vulkan only, the validation layer on.
PainterConfiguration test_configuration();

class PainterTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // A painter with the test configuration, the recording context and the manual clock.
    Painter make_painter(RendererOptions options = {}, bool transparent_backbuffer = false,
                         PainterConfiguration configuration = test_configuration());
    // set_window that must succeed.
    void attach(Painter& painter, ViewportId viewport, const std::shared_ptr<ScriptedWindow>& w);
    // One frame without texture changes or screenshots.
    float paint(Painter& painter, ViewportId viewport, const std::shared_ptr<ScriptedWindow>& w,
                std::span<const ClippedPrimitive> primitives = {},
                ScreenshotRequests requests = {});
    // The pixels of the surface's last presented frame, RGBA.
    std::vector<Color32> presented_pixels(const Painter& painter, const ScriptedWindow& window);

    std::optional<LogRecorder> log_;
    std::shared_ptr<RecordingContext> context_ = std::make_shared<RecordingContext>();
    std::shared_ptr<ManualClock> clock_ = std::make_shared<ManualClock>();
    std::vector<gpu::Device> devices_;  // every device the test saw, waited for at the end
};

}  // namespace kavrel::painter::testing
