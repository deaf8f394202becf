// Replacing a lost device, driven by the test's clock and by windows that refuse surfaces: the
// retries, the widening adapter choice, the loss history and the final stop.

#include <atomic>

#include "painter_fixture.hpp"

namespace kavrel::painter::testing {
namespace {

using namespace std::chrono_literals;
using Request = RecordingContext::Request;

constexpr ViewportId root = 1;

std::atomic<int> new_devices{0};
std::atomic<int> losses_reported{0};
std::string last_loss_text;  // written by the thread that reports the loss, read after it
std::mutex last_loss_mutex;

void count_new_device(const RenderState&) { ++new_devices; }
void count_loss(std::string_view text) {
    std::lock_guard lock(last_loss_mutex);
    last_loss_text = text;
    ++losses_reported;
}

// A selector that records its calls and answers with the first adapter unless told to fail.
struct RecordingSelector {
    std::atomic<int> calls{0};
    std::atomic<bool> fail{false};
};

class RecoveryTest : public PainterTest {
  protected:
    void SetUp() override {
        PainterTest::SetUp();
        set_device_loss_hooks({count_new_device, count_loss});
        PainterConfiguration configuration = test_configuration();
        std::get<GpuSetupCreateNew>(configuration.gpu_setup).native_adapter_selector =
            std::make_shared<const NativeAdapterSelector>(
                [selector = selector_](
                    const std::vector<gpu::Adapter>& adapters,
                    const gpu::Surface*) -> std::variant<gpu::Adapter, std::string> {
                    ++selector->calls;
                    if (selector->fail) return std::string("the test selector refuses");
                    return adapters.front();
                });
        painter_ = make_painter({}, false, std::move(configuration));
        attach(painter_, root, window_);
        selector_->calls = 0;
        context_->take();
    }
    void TearDown() override {
        painter_ = {};
        log_->forget_gpu_errors();  // the lost devices' own reports
        PainterTest::TearDown();
    }

    // Loses the current device as a driver would.
    void lose_device() {
        gpu::lose_device_for_testing(painter_.render_state->device);
        ASSERT_TRUE(is_device_lost(painter_));
    }
    // One paint call with a red quad over the whole window.
    float paint_frame() {
        std::vector<ClippedPrimitive> primitives;
        primitives.push_back(clipped(
            quad({{0, 0}, {64, 48}}, {255, 0, 0, 255}, TextureId{TextureId::Kind::user, 99})));
        return paint(painter_, root, window_, primitives);
    }
    // The debug records of the attempts' escalation.
    std::vector<std::string> attempts_logged() const {
        std::vector<std::string> found;
        for (const std::string& m : log_->messages(log::Level::debug, log_target::window)) {
            if (m.starts_with("Replacing the lost device")) found.push_back(m);
        }
        return found;
    }

    std::shared_ptr<RecordingSelector> selector_ = std::make_shared<RecordingSelector>();
    std::shared_ptr<ScriptedWindow> window_ = std::make_shared<ScriptedWindow>(64, 48);
    Painter painter_;
};

TEST_F(RecoveryTest, FailedAttemptsAreRetriedEveryHalfSecondThenTheSameFrameIsPainted) {
    const int devices_before = new_devices;
    lose_device();
    window_->refusals = 3;
    for (std::uint32_t attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(paint_frame(), 0.0f);
        EXPECT_EQ(painter_.replacement_attempts, attempt);
        EXPECT_EQ(context_->take(), (std::vector<Request>{{root, 500ms}}));
        EXPECT_FALSE(painter_.render_state);
        EXPECT_TRUE(painter_.surfaces.empty());
        // During the wait: a repaint at its end, nothing else.
        clock_->advance(200ms);
        EXPECT_EQ(paint_frame(), 0.0f);
        EXPECT_EQ(context_->take(), (std::vector<Request>{{root, 300ms}}));
        EXPECT_EQ(painter_.replacement_attempts, attempt);
        clock_->advance(300ms);
    }
    EXPECT_EQ(log_->messages(log::Level::error, log_target::window).size(), 3u);
    EXPECT_EQ(log_->messages(log::Level::error, log_target::window).front(),
              "Failed to replace the lost device: the test window refuses a surface");

    paint_frame();
    EXPECT_FALSE(is_device_lost(painter_));
    EXPECT_EQ(painter_.replacement_attempts, 0u);
    EXPECT_FALSE(painter_.next_replacement_attempt);
    EXPECT_EQ(painter_.device_loss_times.size(), 1u);
    EXPECT_EQ(context_->take(), (std::vector<Request>{{root, 0ns}}));
    EXPECT_EQ(new_devices - devices_before, 1);  // told once, for the one replacement
    EXPECT_EQ(window_->script().presented_count(), 1u);
    const auto pixels = presented_pixels(painter_, *window_);
    ASSERT_FALSE(pixels.empty());
    // The new renderer has no textures: a mesh of an unknown texture draws nothing.
    EXPECT_EQ(pixels[0], (Color32{0, 0, 0, 255}));
    {
        std::lock_guard lock(last_loss_mutex);
        EXPECT_TRUE(last_loss_text.starts_with("Unknown: ")) << last_loss_text;
    }
}

TEST_F(RecoveryTest, WidensTheChoiceFromTheSeventhAttemptAndPrefersSoftwareFromTheThirteenth) {
    lose_device();
    selector_->fail = true;
    window_->refusals = 0;
    for (int attempt = 1; attempt <= 6; ++attempt) {
        paint_frame();
        clock_->advance(500ms);
    }
    EXPECT_EQ(selector_->calls, 6);
    EXPECT_EQ(painter_.replacement_attempts, 6u);
    window_->refusals = 6;  // attempts 7 to 12 fail after the widened choice
    for (int attempt = 7; attempt <= 13; ++attempt) {
        paint_frame();
        clock_->advance(500ms);
    }
    EXPECT_EQ(selector_->calls, 6);  // the widened choice replaced the configured selector
    EXPECT_FALSE(is_device_lost(painter_));
    const auto attempts = attempts_logged();
    ASSERT_EQ(attempts.size(), 13u);
    EXPECT_NE(attempts[5].find("attempt 6 with 1 recent losses (widened choice: false, software "
                               "preferred: false)"),
              std::string::npos);
    EXPECT_NE(attempts[6].find("(widened choice: true, software preferred: false)"),
              std::string::npos);
    EXPECT_NE(attempts[11].find("(widened choice: true, software preferred: false)"),
              std::string::npos);
    EXPECT_NE(attempts[12].find("(widened choice: true, software preferred: true)"),
              std::string::npos);
    EXPECT_EQ(painter_.render_state->adapter.info().device_type, gpu::DeviceType::cpu);
}

TEST_F(RecoveryTest, LossHistoryOfThreeWidensSixPrefersSoftware180SecondsForget) {
    // Episodes 10 s apart; each succeeds on its first attempt.
    for (int episode = 1; episode <= 6; ++episode) {
        lose_device();
        paint_frame();
        ASSERT_FALSE(is_device_lost(painter_));
        clock_->advance(10s);
    }
    EXPECT_EQ(selector_->calls, 2);  // episodes 1 and 2 used the configured choice
    auto attempts = attempts_logged();
    ASSERT_EQ(attempts.size(), 6u);
    EXPECT_NE(attempts[2].find("with 3 recent losses (widened choice: true, software preferred: "
                               "false)"),
              std::string::npos);
    EXPECT_NE(attempts[5].find("with 6 recent losses (widened choice: true, software preferred: "
                               "true)"),
              std::string::npos);

    // Episodes began at 0 to 50 s, now is 60 s: at 229.999 s only the sixth is younger than
    // 180 s, so the new episode counts two and uses the configured choice again.
    clock_->advance(170s - 1ms);
    lose_device();
    paint_frame();
    EXPECT_EQ(painter_.device_loss_times.size(), 2u);
    EXPECT_EQ(selector_->calls, 3);
}

TEST_F(RecoveryTest, MinimisedWindowPostponesTheRecovery) {
    lose_device();
    window_->size = {0, 0};
    EXPECT_EQ(paint_frame(), 0.0f);
    EXPECT_EQ(painter_.replacement_attempts, 0u);
    EXPECT_TRUE(painter_.device_loss_times.empty());
    EXPECT_TRUE(context_->take().empty());
    EXPECT_TRUE(painter_.render_state);  // nothing was torn down
    window_->size = {64, 48};
    paint_frame();
    EXPECT_FALSE(is_device_lost(painter_));
    EXPECT_EQ(painter_.surfaces.at(root).width, 64u);
}

TEST_F(RecoveryTest, LateNotificationOfTheReplacedDeviceIsIgnored) {
    const gpu::Device old_device = painter_.render_state->device;
    devices_.push_back(old_device);
    painter_.device_lost->store(true);  // as a failed upload raises it
    paint_frame();
    ASSERT_FALSE(is_device_lost(painter_));
    ASSERT_NE(painter_.render_state->device.state_, old_device.state_);
    gpu::lose_device_for_testing(old_device);
    EXPECT_FALSE(is_device_lost(painter_));
}

TEST_F(RecoveryTest, OtherViewportsLoseTheirSurfacesOnlyThePaintedOneGetsANewOne) {
    auto other = std::make_shared<ScriptedWindow>(20, 20);
    attach(painter_, 2, other);
    lose_device();
    paint_frame();
    EXPECT_EQ(painter_.surfaces.size(), 1u);
    EXPECT_TRUE(painter_.surfaces.contains(root));
    attach(painter_, 2, other);  // the shell attaches it again before its next frame
    EXPECT_EQ(painter_.surfaces.size(), 2u);
}

using RecoveryDeathTest = RecoveryTest;

TEST_F(RecoveryDeathTest, TheNinetiethFailedAttemptStopsTheProcessWithStatus101) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            lose_device();
            window_->refusals = 1000;
            for (int attempt = 1; attempt <= 90; ++attempt) {
                paint_frame();
                clock_->advance(500ms);
            }
        },
        ::testing::ExitedWithCode(101),
        "The graphics device was lost and could not be replaced: the test window refuses a "
        "surface");
}

TEST_F(RecoveryTest, TheEightyNinthFailedAttemptIsRetried) {
    lose_device();
    window_->refusals = 89;
    for (int attempt = 1; attempt <= 89; ++attempt) {
        paint_frame();
        clock_->advance(500ms);
    }
    EXPECT_EQ(painter_.replacement_attempts, 89u);
    paint_frame();
    EXPECT_FALSE(is_device_lost(painter_));
}

}  // namespace
}  // namespace kavrel::painter::testing
