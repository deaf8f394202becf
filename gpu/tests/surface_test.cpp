// Window surfaces of a GLFW window on the CPU driver: capabilities, configuration, acquiring,
// presenting and dropping frames. Needs an X display (run under scripts/xvfb-session).

#include <GLFW/glfw3.h>

#include <chrono>
#include <thread>
#include <vector>

#include "gpu_fixture.hpp"

namespace kavrel::gpu {
namespace {

// Fixture that gives each test a real, visible window and a surface made from it, on top of the
// instance, adapter, device and queue the tests take from GpuTest. The surface starts
// unconfigured: a test asks client_size for the window's real size, configures, then acquires
// frames and presents or drops them. The window has to outlive the surface, which fixes the order
// in both SetUp and TearDown.
class SurfaceTest : public testing::GpuTest {
  protected:
    void SetUp() override {
        if (!glfwInit()) GTEST_SKIP() << "no display for a window";
        // Without this hint GLFW would attach an OpenGL context to the window, and a Vulkan
        // surface cannot be made for such a window.
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        glfwWindowHint(GLFW_VISIBLE, GLFW_TRUE);
        window = glfwCreateWindow(160, 120, "surface test", nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        GpuTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so the failure has to
        // be checked here before the instance is used.
        if (HasFatalFailure()) return;
        auto made = instance.create_surface(window);
        ASSERT_TRUE(made.ok()) << made.error().message;
        surface = made.value();
    }

    void TearDown() override {
        GpuTest::TearDown();
        // The handles kept by the fixture are let go before the window they depend on is
        // destroyed. TearDown also runs after a skipped or failed SetUp, hence the null check on
        // the window below.
        surface = {};
        device = {};
        queue = {};
        if (window) glfwDestroyWindow(window);
        glfwTerminate();
    }

    // Clears the frame's texture to a colour.
    void clear(const SurfaceFrame& frame) {
        // Records one render pass with no draws, so the clear value is its whole output, and
        // submits it at once. The value() calls assume that the view and the command buffer were
        // made.
        auto encoder = device.create_command_encoder({"clear"});
        RenderPassColorAttachment color;
        color.view = frame.texture().create_view().value();
        color.clear_value = {1, 0, 0, 1};
        encoder->begin_render_pass({"clear", {color}, std::nullopt}).end();
        queue.submit({encoder->finish().value()});
    }

    // The window's client size in pixels, once it has taken `width` x `height`.
    std::pair<std::uint32_t, std::uint32_t> client_size(int width, int height) {
        int w = 0, h = 0;
        // The window system applies sizes asynchronously, so events are polled until the wanted
        // size shows up: 100 tries with 10 ms sleeps, about one second. On giving up, the last
        // size seen is returned, not the one asked for, so callers use the result instead of their
        // own numbers.
        for (int tries = 0; tries < 100; ++tries) {
            glfwPollEvents();
            glfwGetFramebufferSize(window, &w, &h);
            if (w == width && h == height) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return {static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
    }

    // Configures the surface for the window at its first size; the configuration as applied.
    std::optional<SurfaceConfiguration> configure_at_window_size() {
        // Matches the size given to glfwCreateWindow in SetUp. Either a missing default
        // configuration or a failed configure ends in nullopt, which callers assert on.
        const auto [width, height] = client_size(160, 120);
        auto config = surface.default_config(adapter, width, height);
        if (!config) return std::nullopt;
        auto applied = surface.configure(device, *config);
        if (!applied) return std::nullopt;
        return applied.value();
    }

    GLFWwindow* window = nullptr;
    Surface surface;
};

TEST_F(SurfaceTest, CapabilitiesAndDefaultConfiguration) {
    ASSERT_TRUE(adapter.is_surface_supported(surface));
    const auto capabilities = surface.capabilities(adapter);
    ASSERT_FALSE(capabilities.formats.empty());
    EXPECT_NE(std::find(capabilities.present_modes.begin(), capabilities.present_modes.end(),
                        PresentMode::fifo),
              capabilities.present_modes.end());
    EXPECT_FALSE(capabilities.alpha_modes.empty());
    EXPECT_TRUE(contains(capabilities.usages, TextureUsage::render_attachment));

    const auto config = surface.default_config(adapter, 160, 120);
    ASSERT_TRUE(config);
    // The default takes the first format offered, so the order of the capability list matters.
    EXPECT_EQ(config->format, capabilities.formats.front());
    EXPECT_EQ(config->width, 160u);
    EXPECT_EQ(config->height, 120u);
    EXPECT_EQ(config->present_mode, PresentMode::auto_vsync);
}

TEST_F(SurfaceTest, FramesArePresentedOrHandedOutAgainWhenDropped) {
    auto config = configure_at_window_size();
    ASSERT_TRUE(config);
    // Copied now because config is given the new window size further down.
    const auto width = config->width, height = config->height;
    for (int frame = 0; frame < 4; ++frame) {
        SurfaceTexture acquired = surface.acquire();
        // A suboptimal frame can still be drawn to and presented, so it counts as a success here.
        ASSERT_TRUE(acquired.status == SurfaceStatus::success ||
                    acquired.status == SurfaceStatus::suboptimal)
            << to_string(acquired.status);
        EXPECT_EQ(acquired.frame.texture().width(), width);
        EXPECT_EQ(acquired.frame.texture().height(), height);
        clear(acquired.frame);
        EXPECT_TRUE(acquired.frame.present().ok());
    }
    // A frame dropped unpresented comes back with the next acquire.
    {
        SurfaceTexture dropped = surface.acquire();
        ASSERT_TRUE(dropped.frame);
        // The raw pointer only serves as an identity to compare with and keeps nothing alive; the
        // frame's last owner in this test goes with the assignment below.
        const auto first = dropped.frame.texture().state_.get();
        dropped = {};
        SurfaceTexture again = surface.acquire();
        ASSERT_TRUE(again.frame);
        EXPECT_EQ(again.frame.texture().state_.get(), first);
        // Presenting without drawing is valid too.
        EXPECT_TRUE(again.frame.present().ok());
    }
    // Reconfiguring to another size gives frames of that size.
    glfwSetWindowSize(window, 200, 150);
    // glfwSetWindowSize only requests the change, so the surface is not reconfigured until the
    // window reports 200 x 150 or the wait runs out.
    const auto [new_width, new_height] = client_size(200, 150);
    config->width = new_width;
    config->height = new_height;
    ASSERT_TRUE(surface.configure(device, *config).ok());
    SurfaceTexture resized = surface.acquire();
    ASSERT_TRUE(resized.frame);
    EXPECT_EQ(resized.frame.texture().width(), new_width);
    // Shows that the resize really happened; the check before it would also hold if the window had
    // stayed at 160 x 120.
    EXPECT_EQ(new_width, 200u);
    clear(resized.frame);
    EXPECT_TRUE(resized.frame.present().ok());
}

TEST_F(SurfaceTest, FrameDrawnByWorkNeverSubmittedIsPresentedInTheRightLayout) {
    ASSERT_TRUE(configure_at_window_size());
    // Several rounds, so that an image presented earlier can come round again with its layout
    // tracked from before.
    for (int frame = 0; frame < 3; ++frame) {
        SurfaceTexture acquired = surface.acquire();
        ASSERT_TRUE(acquired.frame);
        {
            auto encoder = device.create_command_encoder({"abandoned"});
            RenderPassColorAttachment color;
            color.view = acquired.frame.texture().create_view().value();
            encoder->begin_render_pass({"abandoned", {color}, std::nullopt}).end();
            // The finished command buffer is a temporary that is destroyed here without being
            // submitted. Layout changes recorded in it never run on the device, so present must go
            // by the layout the image really has, not the one the pass would have left.
            ASSERT_TRUE(encoder->finish().ok());
        }
        EXPECT_TRUE(acquired.frame.present().ok());
    }
}

TEST_F(SurfaceTest, ConfigurationReportsTheSizeTheFramesHave) {
    const auto [width, height] = client_size(160, 120);
    // Asks for 480 x 240 on a 160 x 120 window; the applied configuration must come back as 160 x
    // 120, and the frames must agree with it.
    auto config = surface.default_config(adapter, width * 3, height * 2);
    ASSERT_TRUE(config);
    const auto applied = surface.configure(device, *config);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied->width, width);
    EXPECT_EQ(applied->height, height);
    EXPECT_EQ(applied->format, config->format);
    SurfaceTexture acquired = surface.acquire();
    ASSERT_TRUE(acquired.frame);
    EXPECT_EQ(acquired.frame.texture().width(), applied->width);
    EXPECT_EQ(acquired.frame.texture().height(), applied->height);
    EXPECT_TRUE(acquired.frame.present().ok());
}

TEST_F(SurfaceTest, AcquiringMoreFramesThanTheSwapchainHoldsTimesOut) {
    ASSERT_TRUE(configure_at_window_size());
    std::vector<SurfaceFrame> held;
    SurfaceStatus status = SurfaceStatus::success;
    // The limit of 16 only keeps the loop finite. If that many acquires all succeeded, status
    // would still be a success and the timeout check below would fail.
    for (int i = 0;
         i < 16 && (status == SurfaceStatus::success || status == SurfaceStatus::suboptimal); ++i) {
        // A zero timeout makes an exhausted swapchain report at once instead of blocking, as no
        // held frame is presented during the loop.
        SurfaceTexture acquired = surface.acquire(std::chrono::milliseconds(0));
        status = acquired.status;
        // Moving the frame out keeps it acquired. Left in place it would be dropped at the end of
        // each round and handed out again, and the swapchain would never run out.
        if (acquired.frame) held.push_back(std::move(acquired.frame));
    }
    EXPECT_EQ(status, SurfaceStatus::timeout);
    EXPECT_FALSE(held.empty());
    for (auto& frame : held) EXPECT_TRUE(frame.present().ok());
}

// Frames of an sRGB format take linear colours and hold them sRGB-encoded (a Direct3D 12
// swapchain's buffers are UNORM ones drawn through sRGB views).
TEST_F(SurfaceTest, SrgbFramesHoldEncodedColours) {
    // Vulkan's frames end a pass ready for presentation, not for a copy.
    if (backends != Backends::dx12) GTEST_SKIP() << "reads a frame back before presenting it";
    const auto capabilities = surface.capabilities(adapter);
    const auto srgb = std::find_if(capabilities.formats.begin(), capabilities.formats.end(),
                                   [](TextureFormat format) { return is_srgb(format); });
    if (srgb == capabilities.formats.end()) GTEST_SKIP() << "no sRGB format offered";
    const auto [width, height] = client_size(160, 120);
    auto config = surface.default_config(adapter, width, height);
    ASSERT_TRUE(config);
    config->format = *srgb;
    // The view format is listed explicitly, as the pass draws through an sRGB view even where the
    // buffers themselves are UNORM.
    config->view_formats = {*srgb};
    // Reading the frame back copies from it, which needs copy_src besides the usage for drawing.
    config->usage = TextureUsage::render_attachment | TextureUsage::copy_src;
    ASSERT_TRUE(surface.configure(device, *config).ok());
    SurfaceTexture acquired = surface.acquire();
    ASSERT_TRUE(acquired.frame);
    auto encoder = device.create_command_encoder({"clear"});
    RenderPassColorAttachment color;
    color.view = acquired.frame.texture().create_view().value();
    color.clear_value = {0.5, 0.5, 0.5, 1};
    encoder->begin_render_pass({"clear", {color}, std::nullopt}).end();
    queue.submit({encoder->finish().value()});
    // Read before present, since the frame's contents are no longer the test's to use afterwards.
    const auto pixels = read_texture(acquired.frame.texture());
    ASSERT_FALSE(pixels.empty());
    // 0.5 encodes as 0.7354 of 255.
    for (int channel = 0; channel < 3; ++channel) {
        // Checks the first pixel: 0.7354 x 255 is about 187.5, so 187 to 189 passes, while an
        // unencoded 0.5 would give about 128. The three channels are equal, so RGBA or BGRA order
        // makes no difference; alpha is left out because sRGB does not encode it.
        EXPECT_NEAR(pixels[static_cast<std::size_t>(channel)], 188, 1) << channel;
    }
    EXPECT_TRUE(acquired.frame.present().ok());
}

TEST_F(SurfaceTest, AcquireWithoutConfigurationIsAValidationStatus) {
    // Empties the records first, so the single error counted below can only come from the acquire.
    clear_records();
    EXPECT_EQ(surface.acquire().status, SurfaceStatus::validation);
    EXPECT_EQ(layer_errors().size(), 1u);
    auto config = surface.default_config(adapter, 160, 120);
    ASSERT_TRUE(config);
    // A format the surface is expected not to offer; configure must return an error for it even
    // though the rest of the configuration is the default.
    config->format = TextureFormat::r8unorm;
    EXPECT_FALSE(surface.configure(device, *config).ok());
}

}  // namespace
}  // namespace kavrel::gpu
