// The painter in a real GLFW window under Wine on lavapipe and a private X display: a frame of a
// few meshes and a texture, its screenshot against a grab of the display, a device lost from
// another thread, and a resize to nothing and back.

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "gpu/environment.hpp"
#include "gpu/testing.hpp"
#include "gpu_fixture.hpp"
#include "painter/painter.hpp"
#include "x_display_grab.hpp"

namespace kavrel::painter::testing {
namespace {

using namespace std::chrono_literals;

constexpr int window_width = 620, window_height = 440;
constexpr int window_x = 40, window_y = 30;
constexpr ViewportId root_viewport = 0;
constexpr TextureId white_texture{TextureId::Kind::managed, 0};
constexpr TextureId checker_texture{TextureId::Kind::managed, 1};
constexpr std::array<float, 4> clear_color{0.1f, 0.2f, 0.3f, 1.0f};

class NoRepaints : public ToolkitContext {
  public:
    void request_repaint(ViewportId, std::chrono::nanoseconds) override {}
};

class GlfwWindow : public Window {
  public:
    explicit GlfwWindow(GLFWwindow* window) : window_(window) {}
    GLFWwindow* glfw_window() const override { return window_; }
    ClientSize client_size() const override {
        int width = 0, height = 0;
        glfwGetFramebufferSize(window_, &width, &height);
        return {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    }

  private:
    GLFWwindow* window_;
};

ColorImage checker_image() {
    ColorImage image{16, 16, {}};
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            const bool dark = ((x / 4) + (y / 4)) % 2 == 0;
            image.pixels.push_back(dark ? Color32{40, 10, 90, 255} : Color32{250, 200, 30, 255});
        }
    }
    return image;
}

// Flat and blended quads, a textured one, a clipped one and a triangle of three colours.
std::vector<ClippedPrimitive> scene() {
    std::vector<ClippedPrimitive> primitives;
    primitives.push_back(clipped(quad({{20, 20}, {300, 200}}, {200, 60, 40, 255}, white_texture)));
    primitives.push_back(
        clipped(quad({{340, 20}, {596, 276}}, {255, 255, 255, 255}, checker_texture)));
    primitives.push_back(clipped(quad({{150, 120}, {450, 320}}, {0, 90, 0, 128}, white_texture)));
    primitives.push_back(clipped(quad({{20, 300}, {600, 420}}, {230, 230, 240, 255}, white_texture),
                                 {{60, 320}, {560, 400}}));
    Mesh triangle;
    triangle.vertices = {{{40, 420}, {0, 0}, {255, 0, 0, 255}},
                         {{140, 240}, {0, 0}, {0, 255, 0, 255}},
                         {{240, 420}, {0, 0}, {0, 0, 255, 255}}};
    triangle.indices = {0, 1, 2};
    triangle.texture_id = white_texture;
    primitives.push_back(clipped(std::move(triangle)));
    return primitives;
}

TextureChanges all_textures() {
    TextureChanges changes;
    changes.set[white_texture] = {{solid_image(1, 1, {255, 255, 255, 255}), {}, {}}};
    TextureOptions nearest;
    nearest.magnification = nearest.minification = TextureFilter::nearest;
    changes.set[checker_texture] = {{checker_image(), nearest, {}}};
    return changes;
}

// The RGB channels of two pixels differ by at most one.
bool close(Color32 a, Color32 b) {
    return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

// How many pixels of `image` differ from the area of `other` at (left, top), and the first.
::testing::AssertionResult same_pixels(const ColorImage& image, const ColorImage& other,
                                       std::size_t left = 0, std::size_t top = 0) {
    if (left + image.width > other.width || top + image.height > other.height) {
        return ::testing::AssertionFailure() << "the area leaves the other image";
    }
    std::size_t differing = 0;
    std::string first;
    for (std::size_t y = 0; y < image.height; ++y) {
        for (std::size_t x = 0; x < image.width; ++x) {
            const Color32 a = image.pixels[y * image.width + x];
            const Color32 b = other.pixels[(top + y) * other.width + left + x];
            if (close(a, b)) continue;
            if (differing++ == 0) {
                first = "(" + std::to_string(x) + ", " + std::to_string(y) +
                        "): " + std::to_string(a.r) + "," + std::to_string(a.g) + "," +
                        std::to_string(a.b) + " against " + std::to_string(b.r) + "," +
                        std::to_string(b.g) + "," + std::to_string(b.b);
            }
        }
    }
    if (differing == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differing << " pixels differ, first at " << first;
}

class WindowFrameTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!can_grab_x_display()) GTEST_SKIP() << "grabs the X display of a Wine process";
        if (!glfwInit()) GTEST_SKIP() << "no display for a window";
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        // Above the windows of tests that run at the same time on the display.
        glfwWindowHint(GLFW_FLOATING, GLFW_TRUE);
        handle_ =
            glfwCreateWindow(window_width, window_height, "window frame test", nullptr, nullptr);
        ASSERT_NE(handle_, nullptr);
        glfwSetWindowPos(handle_, window_x, window_y);
        glfwShowWindow(handle_);
        ASSERT_TRUE(wait_for_size(window_width, window_height));
        window_ = std::make_shared<GlfwWindow>(handle_);

        PainterConfiguration configuration = default_painter_configuration();
        auto& setup = std::get<GpuSetupCreateNew>(configuration.gpu_setup);
        // Vulkan unless GPU_BACKEND names another (the test also runs on Direct3D 12).
        setup.instance_descriptor.backends =
            gpu::backends_from_env().value_or(gpu::Backends::vulkan);
        configuration.surface.present_mode = gpu::PresentMode::fifo;
        painter_.emplace(
            create_painter(std::make_shared<NoRepaints>(), std::move(configuration), {}, false));
        const PainterStatus status = set_window(*painter_, root_viewport, window_);
        ASSERT_FALSE(status) << to_string(*status);
        uploaded_to_ = painter_->render_state->device.state_;
    }

    void TearDown() override {
        if (painter_ && painter_->render_state) painter_->render_state->device.wait_idle();
        painter_.reset();
        window_.reset();
        if (handle_) glfwDestroyWindow(handle_);
        glfwTerminate();
        EXPECT_EQ(log_.gpu_errors(), std::vector<std::string>{});
    }

    // Polls events until the client area has the size.
    bool wait_for_size(int width, int height) {
        for (int tries = 0; tries < 200; ++tries) {
            glfwPollEvents();
            int w = -1, h = -1;
            glfwGetFramebufferSize(handle_, &w, &h);
            if (w == width && h == height) return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // One frame of the scene; the textures go with the first frame of each device.
    void paint(ScreenshotRequests requests = {}) {
        glfwPollEvents();
        TextureChanges changes;
        if (painter_->render_state && painter_->render_state->device.state_ != uploaded_to_) {
            changes = all_textures();
            uploaded_to_ = painter_->render_state->device.state_;
        } else if (first_frame_) {
            changes = all_textures();
        }
        first_frame_ = false;
        const std::vector<ClippedPrimitive> primitives = scene();
        paint_and_update_textures(*painter_, root_viewport, 1.0f, clear_color, primitives, changes,
                                  std::move(requests), window_);
    }

    // A frame painted with a screenshot request, and the image delivered to it.
    SharedScreenshotImage screenshot() {
        auto delivered = std::make_shared<std::promise<SharedScreenshotImage>>();
        std::future<SharedScreenshotImage> image = delivered->get_future();
        paint({std::make_shared<ScreenshotRequest>(
            [delivered](SharedScreenshotImage shot) { delivered->set_value(std::move(shot)); })});
        if (image.wait_for(10s) != std::future_status::ready) return nullptr;
        return image.get();
    }

    // The screenshot against the window's area of a grab of the display, once the presented
    // frame has reached it.
    void expect_on_display(const ColorImage& shot) {
        for (int i = 0; i < 3; ++i) paint();
        painter_->render_state->device.wait_idle();
        std::this_thread::sleep_for(200ms);
        int x = 0, y = 0;
        glfwGetWindowPos(handle_, &x, &y);
        auto grab = grab_x_root();
        ASSERT_TRUE(std::holds_alternative<RootGrab>(grab)) << std::get<std::string>(grab);
        EXPECT_TRUE(same_pixels(shot, std::get<RootGrab>(grab).image, static_cast<std::size_t>(x),
                                static_cast<std::size_t>(y)));
    }

    LogRecorder log_;
    GLFWwindow* handle_ = nullptr;
    std::shared_ptr<GlfwWindow> window_;
    std::optional<Painter> painter_;
    std::shared_ptr<gpu::detail::DeviceState> uploaded_to_;
    bool first_frame_ = true;
};

TEST_F(WindowFrameTest, ScreenshotMatchesTheDisplayThroughLossAndResize) {
    paint();
    const SharedScreenshotImage first = screenshot();
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(first->image.width, std::size_t{window_width});
    ASSERT_EQ(first->image.height, std::size_t{window_height});
    const auto at = [&](std::size_t x, std::size_t y) {
        return first->image.pixels[y * first->image.width + x];
    };
    EXPECT_TRUE(close(at(30, 30), {200, 60, 40, 255}));      // flat quad
    EXPECT_TRUE(close(at(342, 22), {40, 10, 90, 255}));      // checker, dark corner
    EXPECT_TRUE(close(at(410, 22), {250, 200, 30, 255}));    // checker, light square
    EXPECT_TRUE(close(at(5, 5), {26, 51, 77, 255}));         // the clear colour
    EXPECT_TRUE(close(at(30, 310), at(5, 5)));               // clipped away
    EXPECT_TRUE(close(at(400, 360), {230, 230, 240, 255}));  // inside the clip
    EXPECT_FALSE(close(at(200, 150), at(30, 30)));           // the blended quad over the flat one
    expect_on_display(first->image);

    // A loss reported on another thread: the next frames replace the device.
    const auto lost = painter_->render_state->device.state_;
    std::thread([device = painter_->render_state->device] {
        gpu::lose_device_for_testing(device);
    }).join();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while ((is_device_lost(*painter_) || !painter_->render_state ||
            painter_->render_state->device.state_ == lost) &&
           std::chrono::steady_clock::now() < deadline) {
        paint();
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_NE(painter_->render_state->device.state_, lost);
    log_.forget_gpu_errors();  // the loss itself is reported as an error
    const SharedScreenshotImage replaced = screenshot();
    ASSERT_NE(replaced, nullptr);
    EXPECT_TRUE(same_pixels(replaced->image, first->image));
    expect_on_display(replaced->image);

    // To nothing and back: frames in between draw nothing and lose nothing.
    glfwSetWindowSize(handle_, 0, 0);
    ASSERT_TRUE(wait_for_size(0, 0));
    for (int i = 0; i < 5; ++i) paint();
    EXPECT_FALSE(is_device_lost(*painter_));
    const auto device = painter_->render_state->device.state_;
    glfwSetWindowSize(handle_, window_width, window_height);
    ASSERT_TRUE(wait_for_size(window_width, window_height));
    on_window_resized(*painter_, root_viewport, window_width, window_height);
    const SharedScreenshotImage restored = screenshot();
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(painter_->render_state->device.state_, device);
    EXPECT_TRUE(same_pixels(restored->image, first->image));
    expect_on_display(restored->image);
}

}  // namespace
}  // namespace kavrel::painter::testing
