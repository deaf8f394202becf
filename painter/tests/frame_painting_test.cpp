// Painting frames into scripted surfaces through every outcome of the frame request.

#include <future>

#include "painter_fixture.hpp"

namespace kavrel::painter::testing {
namespace {

using Request = RecordingContext::Request;
using std::chrono::nanoseconds;

constexpr ViewportId root = 1;
constexpr Color32 red{255, 0, 0, 255};
constexpr Color32 black{0, 0, 0, 255};
const TextureId white_id{TextureId::Kind::managed, 0};
// No test here uploads this texture. It only serves to show whether the set of frees was emptied.
const TextureId unused_id{TextureId::Kind::managed, 9};

class FramePaintingTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        painter_ = make_painter();
        attach(painter_, root, window_);
        // Drops the repaint requests recorded while setting up, so that each test sees only its
        // own.
        context_->take();
    }
    void TearDown() override {
        // Lets go of the painter and its surfaces before the base class takes down what they were
        // built on, in the reverse order of the setup.
        painter_ = {};
        PainterTest::TearDown();
    }

    // A white texture to set and an unused one to free.
    static TextureChanges pending_changes() {
        TextureChanges changes;
        // A single white texel leaves the vertex colour unchanged, so the quads come out in
        // exactly the red they are given.
        changes.set[white_id].push_back({solid_image(1, 1, {255, 255, 255, 255}), {}, {}});
        changes.free.insert(unused_id);
        return changes;
    }
    // The left half of the window in red.
    std::vector<ClippedPrimitive> left_half() const {
        std::vector<ClippedPrimitive> primitives;
        // 32 of the window's 64 columns over its full height of 48. The rest keeps the clear
        // colour.
        primitives.push_back(clipped(quad({{0, 0}, {32, 48}}, red, white_id)));
        return primitives;
    }
    // Paints the root viewport at one pixel per point over opaque black. The changes are passed by
    // reference, so a test can see afterwards which of them were taken and which are still
    // waiting.
    float paint_with(TextureChanges& changes, ScreenshotRequests requests = {}) {
        const auto primitives = left_half();
        return paint_and_update_textures(painter_, root, 1.0f, {0, 0, 0, 1}, primitives, changes,
                                         std::move(requests), window_);
    }
    // A request whose image arrives in the future.
    static std::pair<ScreenshotRequestHandle, std::future<SharedScreenshotImage>> screenshot() {
        // Shared, so that the promise lives as long as the receiver that holds it. If the request
        // is dropped without an image, the promise goes with it and reading the future throws
        // instead of blocking.
        auto promise = std::make_shared<std::promise<SharedScreenshotImage>>();
        auto future = promise->get_future();
        return {std::make_shared<ScreenshotRequest>(
                    [promise](SharedScreenshotImage image) { promise->set_value(image); }),
                std::move(future)};
    }
    // Looked up afresh each time, because painting can remove the entry. For a viewport without a
    // surface, at throws.
    SurfaceState& state() { return painter_.surfaces.at(root); }

    std::shared_ptr<ScriptedWindow> window_ = std::make_shared<ScriptedWindow>(64, 48);
    Painter painter_;
};

TEST_F(FramePaintingTest, SuccessDrawsAppliesChangesAndPresents) {
    TextureChanges changes = pending_changes();
    EXPECT_GE(paint_with(changes), 0.0f);
    EXPECT_TRUE(changes.set.empty());
    EXPECT_TRUE(changes.free.empty());
    EXPECT_EQ(window_->script().presented_count(), 1u);
    EXPECT_EQ(window_->pre_present_count, 1);
    const auto pixels = presented_pixels(painter_, *window_);
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // Row 10, column 5 lies in the red left half, and column 50 in the cleared right half.
    EXPECT_EQ(pixels[10 * 64 + 5], red);
    EXPECT_EQ(pixels[10 * 64 + 50], black);
    // A frame that went well does not ask for another one by itself.
    EXPECT_TRUE(context_->take().empty());
}

TEST_F(FramePaintingTest, EveryStatusWithoutAFrame) {
    struct Case {
        gpu::SurfaceStatus status;
        std::vector<Request> repaints;
        bool needs_new_surface;
    };
    // A delay of zero asks for the repaint at once.
    const std::vector<Request> repaint = {{root, nanoseconds::zero()}};
    // Timeout, outdated and lost ask for another try at once. Occluded and validation do not, so a
    // hidden window or a repeated error does not keep the painter busy.
    const Case cases[] = {
        {gpu::SurfaceStatus::timeout, repaint, false},  {gpu::SurfaceStatus::occluded, {}, false},
        {gpu::SurfaceStatus::outdated, repaint, false},  // reconfigured at once
        {gpu::SurfaceStatus::lost, repaint, true},       // replaced before the next frame
        {gpu::SurfaceStatus::validation, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(gpu::to_string(c.status)));
        // Scripts the answer to the next request for a frame.
        window_->script().push(c.status);
        const std::size_t presented = window_->script().presented_count();
        TextureChanges changes = pending_changes();
        paint_with(changes);
        EXPECT_EQ(window_->script().presented_count(), presented);
        // The uploads are applied even though no frame came, so they are not handed in again with
        // the next one.
        EXPECT_TRUE(changes.set.empty());
        EXPECT_EQ(changes.free.size(), 1u);  // frees wait for a submitted frame
        // Also empties the list for the next case.
        EXPECT_EQ(context_->take(), c.repaints);
        EXPECT_EQ(state().needs_new_surface, c.needs_new_surface);
        EXPECT_FALSE(is_device_lost(painter_));
        // Cleared by hand, since the mark left by the lost case would otherwise make the
        // validation case replace the surface before it starts.
        state().needs_new_surface = false;
    }
}

TEST_F(FramePaintingTest, SuboptimalFrameIsPresentedAndTheNextCallReconfigures) {
    window_->script().push(gpu::SurfaceStatus::suboptimal);
    TextureChanges changes;
    paint_with(changes);
    EXPECT_EQ(window_->script().presented_count(), 1u);
    EXPECT_TRUE(state().needs_reconfigure);
    // The smaller extent makes the reconfiguration visible: the width can go from 64 to 30 only if
    // the surface is set up again.
    window_->script().set_max_extent(30, 20);
    paint_with(changes);
    EXPECT_FALSE(state().needs_reconfigure);
    EXPECT_EQ(state().width, 30u);
    EXPECT_EQ(window_->script().last_presented().width(), 30u);
}

TEST_F(FramePaintingTest, LostSurfaceIsReplacedWithTheOldSizeBeforeTheNextFrame) {
    // Set before the loss, to check that the resizing state is carried over to the new surface
    // along with the size.
    on_window_resize_state_change(painter_, root, true);
    window_->script().push(gpu::SurfaceStatus::lost);
    TextureChanges changes;
    // The first call meets the lost surface and only marks it. The second replaces it and draws,
    // which makes two surfaces with the one from the setup.
    paint_with(changes);
    paint_with(changes);
    EXPECT_EQ(window_->surfaces_made, 2);
    EXPECT_EQ(state().width, 64u);
    EXPECT_TRUE(state().resizing);
    EXPECT_EQ(window_->script().presented_count(), 1u);  // the new surface's frame
}

TEST_F(FramePaintingTest, FailedSurfaceReplacementLeavesTheViewportWithoutSurface) {
    window_->script().push(gpu::SurfaceStatus::lost);
    TextureChanges changes;
    paint_with(changes);
    // Makes the window refuse the replacement that the next call attempts.
    window_->refusals = 1;
    // Filled only after the first call, which would already have taken the uploads.
    changes = pending_changes();
    EXPECT_EQ(paint_with(changes), 0.0f);
    // The entry is gone and not just marked, so from here on state() would throw.
    EXPECT_FALSE(painter_.surfaces.contains(root));
    EXPECT_EQ(changes.set.size(), 1u);  // untouched without a surface
    EXPECT_EQ(log_->messages(log::Level::error, log_target::window),
              std::vector<std::string>{
                  "Failed to recreate surface for 1: the test window refuses a surface"});
}

TEST_F(FramePaintingTest, OccludedFrameWithScreenshotIsCapturedNotPresented) {
    window_->script().push(gpu::SurfaceStatus::occluded);
    auto [request, image] = screenshot();
    TextureChanges changes = pending_changes();
    paint_with(changes, {request});
    // Lets the submitted copy finish, so the wait below is only a safety limit against hanging.
    painter_.render_state->device.wait_idle();
    ASSERT_EQ(image.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const SharedScreenshotImage shot = image.get();
    ASSERT_EQ(shot->image.width, 64u);
    ASSERT_EQ(shot->image.height, 48u);
    EXPECT_EQ(shot->image.pixels[10 * 64 + 5], red);
    EXPECT_EQ(shot->image.pixels[10 * 64 + 50], black);
    EXPECT_EQ(window_->script().presented_count(), 0u);
    EXPECT_TRUE(changes.free.empty());  // the captured frame was submitted
}

TEST_F(FramePaintingTest, ScreenshotOfAPresentedFrameShowsTheSamePixels) {
    auto [request, image] = screenshot();
    TextureChanges changes = pending_changes();
    paint_with(changes, {request});
    painter_.render_state->device.wait_idle();
    ASSERT_EQ(image.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // Compares the whole frame, so the capture and the presented texture may not differ in a
    // single pixel.
    EXPECT_EQ(image.get()->image.pixels, presented_pixels(painter_, *window_));
}

TEST_F(FramePaintingTest, ZeroSizedWindowCountsAsOccludedUntilItHasASize) {
    // A window without any pixels can still be attached, but no frame can be drawn for it yet.
    auto small = std::make_shared<ScriptedWindow>(0, 0);
    constexpr ViewportId other = 2;
    attach(painter_, other, small);
    TextureChanges changes = pending_changes();
    const auto primitives = left_half();
    auto [request, image] = screenshot();
    // Returns 0 and leaves only a trace message and, for the screenshot, a warning. The image is
    // not waited for, since none will come.
    EXPECT_EQ(paint_and_update_textures(painter_, other, 1.0f, {0, 0, 0, 1}, primitives, changes,
                                        {request}, small),
              0.0f);
    EXPECT_EQ(small->script().presented_count(), 0u);
    EXPECT_EQ(log_->messages(log::Level::trace, log_target::general),
              std::vector<std::string>{"Skipping frame due to occlusion."});
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::window),
              std::vector<std::string>{"Cannot capture a screenshot of a zero-sized surface"});
    EXPECT_FALSE(is_device_lost(painter_));

    // The new size reaches the painter through this call, and the next paint then presents a
    // frame.
    on_window_resized(painter_, other, 20, 10);
    paint_and_update_textures(painter_, other, 1.0f, {0, 0, 0, 1}, primitives, changes, {}, small);
    EXPECT_EQ(small->script().presented_count(), 1u);
}

TEST_F(FramePaintingTest, DeviceLostDuringTheFrameAbandonsItAndAsksForARepaint) {
    // Raised between the opening and the upload, as a notification from another thread can be.
    struct RaiseOnUpload : CallbackTrait {
        DeviceLostFlag flag;
        std::vector<gpu::CommandBuffer> prepare(const gpu::Device&, gpu::Queue&,
                                                const ScreenGeometry&, gpu::CommandEncoder&,
                                                CallbackStore&) override {
            // Runs while the frame's buffers are being prepared, after the textures were uploaded
            // and before anything is submitted.
            flag->store(true);
            return {};
        }
        void paint(const PaintCallbackInfo&, gpu::RenderPass&, const CallbackStore&) override {}
    };
    auto raise = std::make_shared<RaiseOnUpload>();
    // Shares the painter's own flag, so raising it in the callback is seen by the frame being
    // painted.
    raise->flag = painter_.device_lost;
    std::vector<ClippedPrimitive> primitives;
    // The callback covers the whole window, so it is not left out for lying outside the visible
    // area.
    primitives.push_back({{{0, 0}, {64, 48}}, make_paint_callback({{0, 0}, {64, 48}}, raise)});
    TextureChanges changes = pending_changes();
    EXPECT_EQ(paint_and_update_textures(painter_, root, 1.0f, {0, 0, 0, 1}, primitives, changes, {},
                                        window_),
              0.0f);
    // The uploads were already done when the flag went up, while the free still waits, because
    // this frame was never submitted.
    EXPECT_TRUE(changes.set.empty());
    EXPECT_EQ(changes.free.size(), 1u);
    EXPECT_EQ(window_->script().presented_count(), 0u);
    EXPECT_EQ(context_->take(), (std::vector<Request>{{root, nanoseconds::zero()}}));
}

TEST_F(FramePaintingTest, WithoutSurfaceForTheViewportNothingIsApplied) {
    // Viewport 7 was never attached. Both changes stay with the caller, unlike a frame that fails
    // later, which has already taken the uploads.
    TextureChanges changes = pending_changes();
    const auto primitives = left_half();
    EXPECT_EQ(paint_and_update_textures(painter_, 7, 1.0f, {0, 0, 0, 1}, primitives, changes, {},
                                        window_),
              0.0f);
    EXPECT_EQ(changes.set.size(), 1u);
    EXPECT_EQ(changes.free.size(), 1u);
}

}  // namespace
}  // namespace kavrel::painter::testing
