// The texture hand-over and the event loop against the real painter on lavapipe, with windows
// whose surfaces a test scripts and refuses: what each paint call takes while a device loss
// lasts and after its replacement.

#include "texture_handover.hpp"

#include <unordered_map>

#include "event_loop.hpp"
#include "painter_fixture.hpp"
#include "scripted_events.hpp"

namespace kavrel::shell {
namespace {

using namespace std::chrono_literals;
using painter::Color32;
using painter::TextureId;

constexpr painter::ViewportId root = 1;
constexpr Color32 red{255, 0, 0, 255};
constexpr Color32 blue{0, 0, 255, 255};
constexpr painter::TextureOptions nearest{painter::TextureFilter::nearest,
                                          painter::TextureFilter::nearest};

// The painter's repaint requests go to the loop's schedule, as the shell's do.
class ScheduleContext final : public painter::ToolkitContext {
  public:
    explicit ScheduleContext(RepaintSchedule& schedule) : schedule_(schedule) {}
    void request_repaint(painter::ViewportId, std::chrono::nanoseconds delay) override {
        schedule_.request(std::chrono::duration_cast<RepaintSchedule::Clock::duration>(delay));
    }

  private:
    RepaintSchedule& schedule_;
};

std::size_t delta_count(const painter::TextureChanges& changes) {
    std::size_t count = 0;
    for (const auto& [id, deltas] : changes.set) count += deltas.size();
    return count;
}

class TextureHandoverTest : public painter::testing::PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        painter::PainterServices services;
        services.clock = [clock = clock_] { return clock->now; };
        painter_ = painter::create_painter(std::make_shared<ScheduleContext>(schedule_),
                                           painter::testing::test_configuration(), {}, false,
                                           std::move(services));
        attach(painter_, root, window_);
        font_ = store_.allocate();
        logo_ = store_.allocate();
        store_.set(font_, painter::testing::solid_image(16, 16, {255, 255, 255, 255}), {});
        store_.set(logo_, painter::testing::solid_image(4, 4, red), nearest);
        // The logo over the whole window.
        primitives_.push_back(painter::testing::clipped(
            painter::testing::quad({{0, 0}, {64, 48}}, {255, 255, 255, 255}, logo_)));
        paint_frame();
        forget_counts();
    }
    void TearDown() override {
        painter_ = {};
        log_->forget_gpu_errors();  // the lost devices' own reports
        PainterTest::TearDown();
    }

    // One frame as the shell paints it, counting what the paint call took out of the hand-over.
    // `after_handover` runs between the hand-over and the call.
    void paint_frame(const std::function<void()>& after_handover = {}) {
        painter::TextureChanges& changes = handover_.prepare(painter_, store_);
        handed_ = delta_count(changes);
        const painter::TextureChanges handed = changes;
        if (after_handover) after_handover();
        painter::paint_and_update_textures(painter_, root, 1.0f, {0, 0, 0, 1}, primitives_, changes,
                                           {}, window_);
        if (painter_.render_state &&
            !(devices_.back().state_ == painter_.render_state->device.state_)) {
            devices_.push_back(painter_.render_state->device);
        }
        if (changes.set.empty()) {
            for (const auto& [id, deltas] : handed.set) {
                for (const auto& delta : deltas) {
                    ++(delta.pos ? partial_uploads_ : whole_uploads_)[id];
                }
            }
        }
        if (changes.free.empty()) {
            for (const TextureId& id : handed.free) ++frees_[id];
        }
        if (handover_.finish(painter_, store_)) schedule_.request();
        ++frames_;
    }
    void forget_counts() {
        whole_uploads_.clear();
        partial_uploads_.clear();
        frees_.clear();
    }
    void lose_device() {
        gpu::lose_device_for_testing(painter_.render_state->device);
        ASSERT_TRUE(painter::is_device_lost(painter_));
    }
    // The renderer's texture object for `id`, or empty.
    gpu::Texture renderer_texture(const TextureId& id) const {
        const auto* entry = painter_.render_state->renderer->renderer.texture_entry(id);
        return entry && entry->texture ? *entry->texture : gpu::Texture{};
    }
    // The presented colour of the logo's texel (x, 0): the logo fills the window.
    Color32 presented_texel(std::size_t x) {
        const auto pixels = presented_pixels(painter_, *window_);
        return pixels.size() < 64 ? Color32{} : pixels[x * 16];
    }

    RepaintSchedule schedule_{[] {}};
    std::shared_ptr<painter::testing::ScriptedWindow> window_ =
        std::make_shared<painter::testing::ScriptedWindow>(64, 48);
    painter::Painter painter_;
    TextureStore store_;
    TextureHandover handover_;
    TextureId font_;
    TextureId logo_;
    std::vector<painter::ClippedPrimitive> primitives_;
    std::size_t handed_ = 0;  // image changes handed to the last paint call
    int frames_ = 0;
    std::unordered_map<TextureId, int> whole_uploads_;
    std::unordered_map<TextureId, int> partial_uploads_;
    std::unordered_map<TextureId, int> frees_;
};

TEST_F(TextureHandoverTest, EveryTextureGoesWholeOnceToTheDeviceThatReplacesALostOne) {
    // Queued before the loss is seen: the whole image that replaces it carries it.
    ASSERT_FALSE(store_.update(logo_, {0, 0}, painter::testing::solid_image(1, 1, blue)));
    lose_device();
    window_->refusals = 10;
    for (int attempt = 1; attempt <= 10; ++attempt) {
        paint_frame();
        EXPECT_EQ(painter_.replacement_attempts, static_cast<std::uint32_t>(attempt));
        EXPECT_EQ(handed_, 2u);
        for (int waiting = 0; waiting < 2; ++waiting) {
            clock_->advance(200ms);
            // An update meanwhile: the logo's whole image takes it in, in place of a copy.
            const Color32 shade{0, static_cast<std::uint8_t>(attempt * 20 + waiting), 0, 255};
            ASSERT_FALSE(store_.update(logo_, {1, 0}, painter::testing::solid_image(1, 1, shade)));
            paint_frame();
            EXPECT_EQ(handed_, 2u);
        }
        clock_->advance(100ms);
    }
    // Minimised: no attempt at all. The font, rasterised again meanwhile, replaces its copy.
    window_->size = {0, 0};
    for (int frame = 0; frame < 10; ++frame) {
        if (frame == 5) store_.set(font_, painter::testing::solid_image(32, 32, red), {});
        paint_frame();
        EXPECT_EQ(handed_, 2u);
    }
    EXPECT_TRUE(whole_uploads_.empty());
    window_->size = {64, 48};

    paint_frame();
    ASSERT_FALSE(painter::is_device_lost(painter_));
    EXPECT_EQ(whole_uploads_, (std::unordered_map<TextureId, int>{{font_, 1}, {logo_, 1}}));
    EXPECT_TRUE(partial_uploads_.empty());
    EXPECT_EQ(presented_texel(0), blue);
    EXPECT_EQ(presented_texel(1), (Color32{0, 201, 0, 255}));

    // Nothing goes again: the renderer keeps the textures it was given.
    const gpu::Texture logo_texture = renderer_texture(logo_);
    ASSERT_TRUE(logo_texture);
    for (int frame = 0; frame < 3; ++frame) paint_frame();
    EXPECT_EQ(whole_uploads_, (std::unordered_map<TextureId, int>{{font_, 1}, {logo_, 1}}));
    EXPECT_EQ(renderer_texture(logo_).state_, logo_texture.state_);
}

TEST_F(TextureHandoverTest, LossAfterTheHandoverSendsTheTexturesWithTheNextFrame) {
    paint_frame([this] { lose_device(); });
    ASSERT_FALSE(painter::is_device_lost(painter_));  // replaced at the start of that call
    EXPECT_TRUE(schedule_.take_due(RepaintSchedule::Clock::now()));
    EXPECT_TRUE(whole_uploads_.empty());

    paint_frame();
    EXPECT_EQ(whole_uploads_, (std::unordered_map<TextureId, int>{{font_, 1}, {logo_, 1}}));
    EXPECT_EQ(presented_texel(0), red);
    paint_frame();
    EXPECT_EQ(whole_uploads_, (std::unordered_map<TextureId, int>{{font_, 1}, {logo_, 1}}));
}

TEST_F(TextureHandoverTest, FreedTextureIsFreedOnceAndNeverSentAgain) {
    struct Case {
        const char* name;
        bool during_loss;  // else after a frame that is abandoned for want of a surface frame
    };
    for (const Case c : {Case{"healthy device", false}, Case{"during a loss", true}}) {
        SCOPED_TRACE(c.name);
        const TextureId doomed = store_.allocate();
        store_.set(doomed, painter::testing::solid_image(2, 2, red), {});
        paint_frame();
        forget_counts();
        if (c.during_loss) {
            lose_device();
            window_->refusals = 1;
            paint_frame();  // the attempt fails; the whole images wait
            clock_->advance(500ms);
        } else {
            window_->script().push(gpu::SurfaceStatus::occluded);
        }
        store_.free(doomed);
        for (int frame = 0; frame < 4; ++frame) paint_frame();
        EXPECT_FALSE(painter::is_device_lost(painter_));
        EXPECT_EQ(frees_, (std::unordered_map<TextureId, int>{{doomed, 1}}));
        EXPECT_EQ(whole_uploads_.count(doomed), 0u);
        EXPECT_FALSE(renderer_texture(doomed));
    }
}

// The loop paints the replaced device's textures without another event, then sleeps, whether
// the loss was seen before the hand-over or came after it.
TEST_F(TextureHandoverTest, LoopDrawsTheTexturesAfterAReplacementWithoutAnotherEvent) {
    for (const bool late_loss : {false, true}) {
        SCOPED_TRACE(late_loss ? "loss after the hand-over" : "loss before the frame");
        testing::ScriptedEvents events(schedule_);
        EventLoop loop(events, schedule_);
        bool lose_in_frame = false;
        int frames_at_loss = 0;
        events.steps.push_back([&] {
            if (late_loss) {
                lose_in_frame = true;
            } else {
                lose_device();
            }
            frames_at_loss = frames_;
            forget_counts();
            schedule_.request();  // as another thread's repaint request
        });
        events.steps.push_back([&] {
            EXPECT_EQ(frames_ - frames_at_loss, 2);
            EXPECT_EQ(presented_texel(0), red);
            EXPECT_EQ(whole_uploads_, (std::unordered_map<TextureId, int>{{font_, 1}, {logo_, 1}}));
            events.close_button = true;
        });
        const auto result = loop.run([&]() -> std::optional<ShellError> {
            if (events.exhausted) return ShellError{"the script ran out"};
            if (std::exchange(lose_in_frame, false)) {
                paint_frame([this] { lose_device(); });
            } else {
                paint_frame();
            }
            return std::nullopt;
        });
        EXPECT_FALSE(result);
        EXPECT_EQ(events.waits, 2);
    }
}

}  // namespace
}  // namespace kavrel::shell
