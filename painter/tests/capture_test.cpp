// Screen capture on lavapipe: a frame drawn into the capture texture, read back with its row
// padding and channel order, delivered to every request and copied onto the surface texture.

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "capture.hpp"
#include "gpu_fixture.hpp"
#include "painter/log_targets.hpp"
#include "painter/renderer.hpp"
#include "painter/screenshot.hpp"

namespace kavrel::painter {
namespace {

using testing::clipped;
using testing::quad;

constexpr TextureId white{TextureId::Kind::managed, 0};
constexpr Color32 red{255, 0, 0, 255};
constexpr Color32 blue{0, 0, 255, 255};

// The requests' deliveries, in the order they came.
struct Deliveries {
    // Held while a delivery is stored and counted, so that receivers running on different threads
    // cannot disturb the list or miss the final count.
    std::mutex mutex;
    std::vector<std::pair<int, SharedScreenshotImage>> received;
    std::promise<void> all_done;
    // Must be set before the first delivery. Left at 0 it never matches, because the list already
    // has one entry at the first comparison, and the waiting test would run into its timeout.
    int expected = 0;

    // The receiver keeps a pointer to this object, which therefore has to outlive each request it
    // makes. The number tells the requests apart in the list.
    ScreenshotRequestHandle request(int number) {
        return std::make_shared<ScreenshotRequest>([this, number](SharedScreenshotImage image) {
            const std::lock_guard lock(mutex);
            received.emplace_back(number, std::move(image));
            // Equality, not at least: a promise can be fulfilled only once, and a further delivery
            // makes the list longer than expected and so leaves it alone.
            if (static_cast<int>(received.size()) == expected) all_done.set_value();
        });
    }
};

class Capture : public testing::GpuTest {
  protected:
    // One captured frame: the primitives over a blue clear into the capture texture, its copy
    // (and with `surface` the copy pass onto it), submitted, then the read-back requested.
    void capture_frame(const CaptureState& state, Renderer& renderer,
                       std::span<const ClippedPrimitive> primitives,
                       const std::optional<gpu::Texture>& surface, ScreenshotRequests requests) {
        const gpu::Texture& texture = state.capture_texture;
        // One pixel per point, so the coordinates of a quad are also the pixel positions the tests
        // look up.
        const ScreenGeometry screen{{texture.width(), texture.height()}, 1.0f};
        gpu::CommandEncoder encoder = device_.create_command_encoder({"capture frame"}).value();
        // Runs before the pass that draws from these buffers. The command buffers it returns go in
        // front of the encoder's own, so they are executed first.
        std::vector<gpu::CommandBuffer> buffers =
            renderer.update_buffers(device_, queue_, encoder, primitives, screen);
        {
            gpu::RenderPassColorAttachment color;
            color.view = texture.create_view().value();
            color.clear_value = {0, 0, 1, 1};
            gpu::RenderPass pass = encoder.begin_render_pass({"capture pass", {color}, {}});
            renderer.render(pass, primitives, screen);
            // The pass has to end before the copy below, because an encoder takes no copy commands
            // while a render pass is open on it.
            pass.end();
        }
        // Recorded in the same encoder after the drawing, so the copy sees the finished frame.
        gpu::Buffer buffer = copy_capture_textures(state, device_, surface, encoder);
        // A failure here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(buffer);
        buffers.push_back(encoder.finish().value());
        queue_.submit(std::move(buffers));
        // Comes after the submit, since the buffer has its texels only once the submitted copy has
        // run.
        read_screen_rgba(state, std::move(buffer), std::move(requests));
    }
};

TEST_F(Capture, RowSizesArePaddedToTheCopyAlignment) {
    struct Case {
        std::uint32_t width;
        std::uint32_t unpadded;
        std::uint32_t padded;
    };
    // Four bytes per texel, rounded up to a multiple of 256: 100 texels are 400 bytes in a row of
    // 512, 64 texels fill 256 exactly and get no padding, and a single texel still takes a whole
    // 256.
    for (const Case& c : {Case{100, 400, 512}, Case{64, 256, 256}, Case{1, 4, 256}}) {
        const CaptureState state =
            create_capture_state(device_, {c.width, 3, 1}, gpu::TextureFormat::bgra8unorm);
        EXPECT_EQ(state.unpadded_bytes_per_row, c.unpadded) << c.width;
        EXPECT_EQ(state.padded_bytes_per_row, c.padded) << c.width;
    }
}

TEST_F(Capture, ResizeMakesANewTextureOnlyForANewSizeAndKeepsTheFormat) {
    CaptureState state = create_capture_state(device_, {64, 32, 1}, gpu::TextureFormat::bgra8unorm);
    const gpu::Texture first = state.capture_texture;
    resize_capture_texture(state, device_, {64, 32, 1});
    // Comparing state_ asks whether both handles mean the same texture, which equal sizes would
    // not show.
    EXPECT_EQ(state.capture_texture.state_, first.state_);

    resize_capture_texture(state, device_, {100, 20, 1});
    EXPECT_NE(state.capture_texture.state_, first.state_);
    EXPECT_EQ(state.capture_texture.size(), (gpu::Extent3d{100, 20, 1}));
    EXPECT_EQ(state.capture_texture.format(), gpu::TextureFormat::bgra8unorm);
    // Both row sizes must follow the new width, as the read-back uses them to find the start of
    // each row: 100 texels give 400 bytes, padded to 512.
    EXPECT_EQ(state.unpadded_bytes_per_row, 400u);
    EXPECT_EQ(state.padded_bytes_per_row, 512u);
}

TEST_F(Capture, DeliversOneImageToEveryRequestAndCopiesItOntoTheSurface) {
    // Both channel orders have to produce the same colours, so red and blue would change places if
    // the order were ignored for one of the formats.
    for (const gpu::TextureFormat format :
         {gpu::TextureFormat::rgba8unorm, gpu::TextureFormat::bgra8unorm}) {
        SCOPED_TRACE(std::string(gpu::to_string(format)));
        // Renderer, capture texture and surface are all made for the same format, because a
        // pipeline can only draw into attachments of the format it was built for.
        Renderer renderer = create_renderer(device_, format, {});
        set_white_texture(renderer, white);
        // 100 pixels wide: 400 bytes of texels in rows of 512.
        const CaptureState state = create_capture_state(device_, {100, 40, 1}, format);
        const testing::Target surface = create_target(format, 100, 40);
        const std::vector<ClippedPrimitive> primitives{
            clipped(quad({{10, 5}, {50, 25}}, red, white))};

        Deliveries deliveries;
        deliveries.expected = 2;
        capture_frame(state, renderer, primitives, surface.texture,
                      {deliveries.request(1), deliveries.request(2)});
        // The limit turns a lost delivery into a failure instead of a hang. Once the future is
        // ready both entries are in the list, so it is read below without the mutex.
        ASSERT_EQ(deliveries.all_done.get_future().wait_for(std::chrono::seconds(20)),
                  std::future_status::ready);

        ASSERT_EQ(deliveries.received.size(), 2u);
        EXPECT_EQ(deliveries.received[0].first, 1);
        EXPECT_EQ(deliveries.received[1].first, 2);
        // Compares the pointers and not the pixels: both requests share one image.
        EXPECT_EQ(deliveries.received[0].second, deliveries.received[1].second);
        const ScreenshotImage& shot = *deliveries.received[0].second;
        EXPECT_EQ(shot.image.width, 100u);
        EXPECT_EQ(shot.image.height, 40u);
        EXPECT_EQ(shot.source_size, (std::array<float, 2>{100.0f, 40.0f}));
        // 100 by 40 pixels, so the padding is gone. Rows of 512 bytes would have given 128 pixels
        // each, or 5120.
        ASSERT_EQ(shot.image.pixels.size(), 4000u);
        // The index is row times width plus column: row 10, column 20, inside the quad that covers
        // columns 10 to 49 and rows 5 to 24.
        EXPECT_EQ(shot.image.pixels[10 * 100 + 20], red);
        EXPECT_EQ(shot.image.pixels[5 * 100 + 10], red);   // the quad's top-left pixel
        EXPECT_EQ(shot.image.pixels[4 * 100 + 10], blue);  // the row above it
        EXPECT_EQ(shot.image.pixels[39 * 100 + 99], blue);
        // The surface was filled by the copy pass, and comparing every pixel would also show a
        // shifted or flipped copy.
        EXPECT_EQ(read_back(surface), shot.image.pixels);
    }
}

TEST_F(Capture, AnSrgbFormatDropsTheRequestsWithAnError) {
    const gpu::TextureFormat format = gpu::TextureFormat::rgba8unorm_srgb;
    Renderer renderer = create_renderer(device_, format, {});
    const CaptureState state = create_capture_state(device_, {16, 16, 1}, format);
    const testing::Target surface = create_target(format, 16, 16);
    bool ran = false;
    auto request = std::make_shared<ScreenshotRequest>([&](SharedScreenshotImage) { ran = true; });
    capture_frame(state, renderer, {}, surface.texture, {request});
    // Gives a delivery that was still on its way the chance to show up in the flag checked next.
    device_.wait_idle();
    EXPECT_FALSE(ran);
    // Only the test's own handle is left, so the request was let go and not kept waiting for an
    // image.
    EXPECT_EQ(request.use_count(), 1);
    EXPECT_EQ(log_->messages(log::Level::error, log_target::capture),
              std::vector<std::string>{"Screen can't be captured unless the surface format is "
                                       "Rgba8Unorm or Bgra8Unorm. Current surface format is "
                                       "rgba8unorm-srgb"});
    // The window is still drawn: the copy pass filled the surface with the capture's clear.
    EXPECT_EQ(read_back(surface)[0], blue);
}

}  // namespace
}  // namespace kavrel::painter
