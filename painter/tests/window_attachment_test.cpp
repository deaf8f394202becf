// Attaching windows to the painter and keeping their surfaces and views in step with the shell's
// notifications.

#include "painter_fixture.hpp"

namespace kavrel::painter::testing {
namespace {

// Keys for the painter's maps of surfaces, depth views and MSAA views. Having two ids lets a test
// show whether a call touches one viewport or all of them.
constexpr ViewportId root = 1;
constexpr ViewportId second = 2;

class WindowAttachmentTest : public PainterTest {};

// A painter starts with no device, so both queries are empty until a window is attached. That
// first attachment fills in render_state, and later windows reuse it.
TEST_F(WindowAttachmentTest, FirstWindowChoosesTheDeviceLaterOnesShareIt) {
    Painter painter = make_painter();
    EXPECT_FALSE(render_state(painter));
    EXPECT_FALSE(max_texture_side(painter));

    auto window = std::make_shared<ScriptedWindow>(64, 48);
    attach(painter, root, window);
    ASSERT_TRUE(render_state(painter));
    EXPECT_EQ(max_texture_side(painter), 8192u);
    // Comparing the state_ handles shows that the accessor hands out the painter's own device, not
    // a second one.
    EXPECT_EQ(render_state(painter)->device.state_, painter.render_state->device.state_);
    const auto configured = window->script().configuration();
    ASSERT_TRUE(configured);
    EXPECT_EQ(configured->width, 64u);
    EXPECT_EQ(configured->height, 48u);
    EXPECT_EQ(configured->format, painter.render_state->target_format);
    EXPECT_EQ(configured->present_mode, gpu::PresentMode::auto_vsync);
    EXPECT_EQ(configured->desired_maximum_frame_latency, 2u);

    // Attached again, even with another window: nothing changes.
    attach(painter, root, std::make_shared<ScriptedWindow>(10, 10));
    // The viewport id decides, not the window: root already has a surface, so the 10 by 10 window
    // is passed over and the width stays 64.
    EXPECT_EQ(window->surfaces_made, 1);
    EXPECT_EQ(painter.surfaces.at(root).width, 64u);

    // Taken before the second attachment, so that a device replaced by it would show as a
    // different handle.
    const auto device = painter.render_state->device.state_;
    auto other = std::make_shared<ScriptedWindow>(32, 32);
    attach(painter, second, other);
    EXPECT_EQ(painter.render_state->device.state_, device);
    EXPECT_EQ(painter.surfaces.size(), 2u);
    EXPECT_TRUE(other->script().configuration());
}

// A refused surface must leave neither a map entry nor a render state behind. An entry left under
// root would make the retry look like a repeated attachment, which changes nothing.
TEST_F(WindowAttachmentTest, FailedAttachmentLeavesNothingAndIsRetriedWhole) {
    Painter painter = make_painter();
    auto window = std::make_shared<ScriptedWindow>();
    // One refusal is enough: the first set_window fails, and the retry with the same window gets
    // its surface.
    window->refusals = 1;
    const PainterStatus refused = set_window(painter, root, window);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(std::holds_alternative<CreateSurfaceError>(*refused));
    EXPECT_TRUE(painter.surfaces.empty());
    EXPECT_FALSE(painter.render_state);

    attach(painter, root, window);
    EXPECT_TRUE(painter.render_state);
    EXPECT_EQ(painter.surfaces.size(), 1u);
}

// A null window drops the surfaces of all viewports, not just the one named, while the views and
// the render state stay. Depth and 4 samples are both asked for so that each view map has two
// entries to keep.
TEST_F(WindowAttachmentTest, NoWindowClearsSurfacesButKeepsViews) {
    Painter painter = make_painter({gpu::TextureFormat::depth24plus, 4});
    attach(painter, root, std::make_shared<ScriptedWindow>());
    attach(painter, second, std::make_shared<ScriptedWindow>());
    // With the loss flag set, the surfaces are still cleared, so a lost device does not block this
    // path as it blocks attaching a window.
    painter.device_lost->store(true);
    EXPECT_FALSE(set_window(painter, root, nullptr));
    EXPECT_TRUE(painter.surfaces.empty());
    EXPECT_EQ(painter.depth_views.size(), 2u);
    EXPECT_EQ(painter.msaa_views.size(), 2u);
    EXPECT_TRUE(painter.render_state);
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::window),
              std::vector<std::string>{"No window - clearing all surfaces"});
}

TEST_F(WindowAttachmentTest, WhileTheDeviceIsLostAttachesNothing) {
    Painter painter = make_painter();
    attach(painter, root, std::make_shared<ScriptedWindow>());
    painter.device_lost->store(true);
    auto other = std::make_shared<ScriptedWindow>();
    // A false status means no error: attaching during a loss is skipped quietly, and the zero
    // count below shows that the window was not even asked for a surface.
    EXPECT_FALSE(set_window(painter, second, other));
    EXPECT_EQ(other->surfaces_made, 0);
    EXPECT_EQ(painter.surfaces.size(), 1u);
}

// One zero side is enough to put off configuring, here 0 by 100. The surface is stored all the
// same, because a later resize is ignored for a viewport without one.
TEST_F(WindowAttachmentTest, ZeroSizedWindowIsStoredUnconfiguredUntilResized) {
    Painter painter = make_painter({gpu::TextureFormat::depth24plus, 1});
    auto window = std::make_shared<ScriptedWindow>(0, 100);
    attach(painter, root, window);
    ASSERT_EQ(painter.surfaces.count(root), 1u);
    EXPECT_FALSE(window->script().configuration());
    EXPECT_TRUE(painter.depth_views.empty());
    EXPECT_EQ(log_->messages(log::Level::debug, log_target::window),
              std::vector<std::string>{"The window width was zero; skipping generate textures"});

    // The first usable size does the work put off at attachment: it configures the surface and
    // makes the depth view.
    on_window_resized(painter, root, 80, 60);
    ASSERT_TRUE(window->script().configuration());
    EXPECT_EQ(window->script().configuration()->width, 80u);
    EXPECT_EQ(painter.depth_views.size(), 1u);
}

TEST_F(WindowAttachmentTest, ViewsFollowTheRendererOptions) {
    struct Case {
        RendererOptions options;
        std::size_t depth_views;
        std::size_t msaa_views;
        // Compared only in rows that expect a depth view, so the 0 in the other rows is never
        // read.
        std::uint32_t depth_samples;
    };
    // Sample counts 0 and 1 both mean no MSAA view and a depth texture of one sample. With 4, the
    // depth texture has 4 samples too, since the attachments of one render pass must agree in
    // sample count.
    const Case cases[] = {
        {{std::nullopt, 0}, 0, 0, 0},
        {{gpu::TextureFormat::depth24plus, 0}, 1, 0, 1},
        {{gpu::TextureFormat::depth32float, 1}, 1, 0, 1},
        {{gpu::TextureFormat::stencil8, 4}, 1, 1, 4},
        {{std::nullopt, 4}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        Painter painter = make_painter(c.options);
        attach(painter, root, std::make_shared<ScriptedWindow>(40, 30));
        EXPECT_EQ(painter.depth_views.size(), c.depth_views);
        EXPECT_EQ(painter.msaa_views.size(), c.msaa_views);
        if (c.depth_views) {
            const gpu::Texture depth = painter.depth_views.at(root).texture();
            EXPECT_EQ(depth.sample_count(), c.depth_samples);
            EXPECT_EQ(depth.width(), 40u);
        }
        if (c.msaa_views) {
            const gpu::Texture msaa = painter.msaa_views.at(root).texture();
            EXPECT_EQ(msaa.sample_count(), 4u);
            EXPECT_EQ(msaa.format(), painter.render_state->target_format);
        }
    }
}

TEST_F(WindowAttachmentTest, ResizeRemakesViewsAtTheSizeTheSurfaceTook) {
    Painter painter = make_painter({std::nullopt, 4});
    auto window = std::make_shared<ScriptedWindow>(40, 30);
    attach(painter, root, window);
    // A copy, because the resize replaces the map's entry and a reference into the map would not
    // keep the old view for the comparison.
    const gpu::TextureView before = painter.msaa_views.at(root);

    on_window_resized(painter, root, 40, 30);  // the same size still remakes the views
    EXPECT_NE(painter.msaa_views.at(root).state_, before.state_);

    // The surface now takes at most 50 by 20, so asking for 100 by 100 yields 50 by 20. The views
    // must follow that size and not the requested one, as colour and depth attachments of a pass
    // have to match in size.
    window->script().set_max_extent(50, 20);
    on_window_resized(painter, root, 100, 100);
    EXPECT_EQ(painter.surfaces.at(root).width, 50u);
    EXPECT_EQ(painter.surfaces.at(root).height, 20u);
    EXPECT_EQ(painter.msaa_views.at(root).texture().width(), 50u);
    EXPECT_EQ(painter.msaa_views.at(root).texture().height(), 20u);
}

TEST_F(WindowAttachmentTest, WindowAboveTheTextureLimitIsDrawnAtTheLimitNotTakenForALoss) {
    const TextureId white{TextureId::Kind::managed, 0};
    // The same limit that max_texture_side reports in the first test; 9000 lies above it on one
    // side in each case.
    constexpr std::uint32_t limit = 8192;
    constexpr Color32 red{255, 0, 0, 255};
    struct Case {
        const char* name;
        ClientSize attached;
        std::optional<ClientSize> resized;
        ClientSize drawn;
    };
    const Case cases[] = {
        {"attached wide", {9000, 480}, std::nullopt, {limit, 480}},
        {"resized tall", {64, 48}, ClientSize{480, 9000}, {480, limit}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Painter painter = make_painter();
        auto window = std::make_shared<ScriptedWindow>(c.attached.width, c.attached.height);
        attach(painter, root, window);
        if (c.resized) {
            // The window's own size changes along with the notification, so that both sources give
            // the painter the same answer while it draws.
            window->size = *c.resized;
            on_window_resized(painter, root, c.resized->width, c.resized->height);
        }
        ASSERT_TRUE(painter.render_state);
        const auto device = painter.render_state->device.state_;
        // A red band along the right edge of the drawn area, in points at scale 1.
        const float right = static_cast<float>(c.drawn.width);
        std::vector<ClippedPrimitive> primitives;
        primitives.push_back(clipped(quad({{right - 16, 0}, {right, 48}}, red, white)));
        // Many frames, so that a failure repeated on each would show as a recorded loss, a new
        // device or fewer than 30 presented frames. The white texture goes up with frame 0 and the
        // later frames reuse it.
        for (int frame = 0; frame < 30; ++frame) {
            TextureChanges changes;
            if (frame == 0)
                changes.set[white].push_back({solid_image(1, 1, {255, 255, 255, 255}), {}, {}});
            paint_and_update_textures(painter, root, 1.0f, {0, 0, 0, 1}, primitives, changes, {},
                                      window);
        }
        EXPECT_FALSE(is_device_lost(painter));
        ASSERT_TRUE(painter.render_state);
        EXPECT_EQ(painter.render_state->device.state_, device);
        EXPECT_TRUE(painter.device_loss_times.empty());
        EXPECT_EQ(window->surfaces_made, 1);
        EXPECT_EQ(window->script().presented_count(), 30u);
        EXPECT_EQ(painter.surfaces.at(root).width, c.drawn.width);
        EXPECT_EQ(painter.surfaces.at(root).height, c.drawn.height);
        const gpu::Texture presented = window->script().last_presented();
        ASSERT_TRUE(presented);
        EXPECT_EQ(presented.width(), c.drawn.width);
        EXPECT_EQ(presented.height(), c.drawn.height);
        const std::vector<Color32> pixels = presented_pixels(painter, *window);
        // Stops the test before the indexing below if the image is not the drawn size.
        ASSERT_EQ(pixels.size(), std::size_t{c.drawn.width} * c.drawn.height);
        // Row 10 lies within the band, which is 48 high.
        const std::size_t row = 10 * std::size_t{c.drawn.width};
        // Both sides of the band's left edge and its last column: at width 8192, pixel 8191 is red
        // and pixel 8175 still has the clear colour. A shifted or stretched picture would fail one
        // of them.
        EXPECT_EQ(pixels[row + c.drawn.width - 1], red);
        EXPECT_EQ(pixels[row + c.drawn.width - 17], (Color32{0, 0, 0, 255}));
    }
}

// Two separate reasons to ignore a resize: second has no surface, which is logged as a warning,
// and root has one but the device is lost, so its width stays 40.
TEST_F(WindowAttachmentTest, ResizeIgnoredWhileLostOrWithoutSurface) {
    Painter painter = make_painter();
    auto window = std::make_shared<ScriptedWindow>(40, 30);
    attach(painter, root, window);
    on_window_resized(painter, second, 10, 10);
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::window),
              std::vector<std::string>{"Ignoring window resize notification with no surface "
                                       "created via Painter::set_window()"});
    painter.device_lost->store(true);
    on_window_resized(painter, root, 90, 90);
    EXPECT_EQ(painter.surfaces.at(root).width, 40u);
}

TEST_F(WindowAttachmentTest, ResizeStateReportsOnlyChanges) {
    Painter painter = make_painter();
    // Counts records of every level, so the call without a surface is shown to log nothing at all.
    const std::size_t records = log_->records().size();
    on_window_resize_state_change(painter, root, true);  // no surface: nothing, no record
    EXPECT_EQ(log_->records().size(), records);
    attach(painter, root, std::make_shared<ScriptedWindow>());
    // The calls run true, true, false, false. The first of each pair changes the flag and the
    // second is redundant, which gives the two debug records below.
    on_window_resize_state_change(painter, root, true);
    on_window_resize_state_change(painter, root, true);
    EXPECT_TRUE(painter.surfaces.at(root).resizing);
    on_window_resize_state_change(painter, root, false);
    on_window_resize_state_change(painter, root, false);
    EXPECT_FALSE(painter.surfaces.at(root).resizing);
    EXPECT_EQ(log_->messages(log::Level::debug, log_target::window),
              (std::vector<std::string>{
                  "Painter::on_window_resize_state_change() redundant call while resizing",
                  "Painter::on_window_resize_state_change() redundant call after resizing"}));
}

TEST_F(WindowAttachmentTest, NewSurfaceConfigMarksEverySurfaceOnlyWhenDifferent) {
    Painter painter = make_painter();
    attach(painter, root, std::make_shared<ScriptedWindow>());
    attach(painter, second, std::make_shared<ScriptedWindow>());
    // Equal to the configuration in use, so no surface is marked.
    update_surface_config(painter, {gpu::PresentMode::auto_vsync, 2});
    EXPECT_FALSE(painter.surfaces.at(root).needs_reconfigure);
    // Dropping the latency from 2 to none counts as a difference; it marks both surfaces and is
    // stored in the painter's configuration.
    update_surface_config(painter, {gpu::PresentMode::auto_vsync, std::nullopt});
    EXPECT_TRUE(painter.surfaces.at(root).needs_reconfigure);
    EXPECT_TRUE(painter.surfaces.at(second).needs_reconfigure);
    EXPECT_EQ(painter.configuration.surface.desired_maximum_frame_latency, std::nullopt);
}

// Views go together with the surface of a closed viewport, unlike with a null window, which keeps
// them. An empty set of open viewports drops everything.
TEST_F(WindowAttachmentTest, DropClosedViewportsKeepsOnlyTheOpenOnes) {
    Painter painter = make_painter({gpu::TextureFormat::depth24plus, 4});
    attach(painter, root, std::make_shared<ScriptedWindow>());
    attach(painter, second, std::make_shared<ScriptedWindow>());
    drop_closed_viewports(painter, {root});
    EXPECT_EQ(painter.surfaces.size(), 1u);
    EXPECT_EQ(painter.depth_views.count(root), 1u);
    EXPECT_EQ(painter.msaa_views.count(second), 0u);
    drop_closed_viewports(painter, {});
    EXPECT_TRUE(painter.surfaces.empty());
    EXPECT_TRUE(painter.depth_views.empty());
    EXPECT_TRUE(painter.msaa_views.empty());
}

TEST_F(WindowAttachmentTest, TransparentBackbufferWithoutTransparentAlphaFallsBackToAuto) {
    // The second argument asks for a transparent backbuffer. The attachment still succeeds, with
    // the automatic alpha mode and a single warning.
    Painter painter = make_painter({}, true);
    attach(painter, root, std::make_shared<ScriptedWindow>());
    EXPECT_EQ(painter.surfaces.at(root).alpha_mode, gpu::CompositeAlphaMode::automatic);
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::window).size(), 1u);
}

}  // namespace
}  // namespace kavrel::painter::testing
