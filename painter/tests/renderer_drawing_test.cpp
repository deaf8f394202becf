// Meshes rendered on lavapipe into offscreen targets: colour, blending, clipping, the entry point
// by target format, dithering, missing textures, paint callbacks and empty meshes.

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include "gpu_fixture.hpp"
#include "painter/log_targets.hpp"
#include "painter/renderer.hpp"

namespace kavrel::painter {
namespace {

using testing::clipped;
using testing::quad;

// Renders small meshes and paint callbacks into offscreen targets on lavapipe and compares the
// pixels read back with colours worked out by hand. A test makes a renderer for one target format,
// lists clipped primitives and hands both to the fixture's draw(), which returns the pixels row by
// row, so pixel (x, y) is at y * width + x. Flat colours come from sampling a white texture, which
// make_renderer uploads first. Buffers must be updated for a list of primitives before that list
// is rendered; the death tests check what happens otherwise. Warnings and errors are read from
// log_.
constexpr TextureId white{TextureId::Kind::managed, 0};
// The colour of a pixel that nothing covered, as draw() clears to it unless a test passes another
// clear colour.
constexpr Color32 opaque_black{0, 0, 0, 255};

// Channels within `tolerance` of each other.
bool near(Color32 a, Color32 b, int tolerance = 1) {
    // The channels are promoted to int before the subtraction, so 0 − 1 gives −1 and a distance of
    // 1 instead of wrapping to 255.
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

std::string text(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

class RendererDrawing : public testing::GpuTest {
  protected:
    // The white texture has to be there before the first draw, since a mesh whose texture is
    // missing is skipped with a warning.
    Renderer make_renderer(gpu::TextureFormat format, RendererOptions options = {}) {
        Renderer renderer = create_renderer(device_, format, options);
        set_white_texture(renderer, white);
        return renderer;
    }
};

TEST_F(RendererDrawing, FlatTriangleTakesItsVertexColourWithTopLeftOrigin) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 32, 32);
    // The upper-left half of the target, below the diagonal from (0, 0) to (32, 32) excluded.
    Mesh triangle;
    const Color32 red{255, 0, 0, 255};
    triangle.vertices = {{{0, 0}, {0, 0}, red}, {{32, 0}, {0, 0}, red}, {{0, 32}, {0, 0}, red}};
    triangle.indices = {0, 1, 2};
    triangle.texture_id = white;
    const std::vector<ClippedPrimitive> primitives{clipped(triangle)};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // The long edge runs from (32, 0) to (0, 32), so a pixel is covered when its centre has x + y
    // < 32. Pixel (2, 2) gives 5, (28, 1) gives 30 and (1, 29) gives 31, all inside; (29, 29)
    // gives 59. With the y axis flipped, (28, 1) would come out black.
    EXPECT_EQ(pixels[2 * 32 + 2], red);             // near the top-left corner
    EXPECT_EQ(pixels[1 * 32 + 28], red);            // top edge, right
    EXPECT_EQ(pixels[29 * 32 + 29], opaque_black);  // bottom-right corner
    EXPECT_EQ(pixels[29 * 32 + 1], red);            // left edge, near the bottom
}

TEST_F(RendererDrawing, BlendsPremultipliedColourOverTheTarget) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 8, 8);
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {8, 8}}, {128, 0, 0, 128}, white))};
    // Over opaque blue: colour = src + dst × (1 − 128/255); alpha = src × (1 − 1) + dst.
    const std::vector<Color32> over_blue =
        draw(renderer, target, primitives, 1.0f, gpu::Color{0, 0, 1, 1});
    // Index 9 is pixel (1, 1). Red is 128 + 0, blue is 255 × (1 − 128/255) = 127 and alpha is 0 +
    // 255. Were the source multiplied by its alpha once more, red would be 64.
    EXPECT_TRUE(near(over_blue[9], {128, 0, 127, 255})) << text(over_blue[9]);
    // Over transparent black: alpha = src × (1 − 0) + 0.
    const std::vector<Color32> over_nothing =
        draw(renderer, target, primitives, 1.0f, gpu::Color{0, 0, 0, 0});
    // With nothing below, colour and alpha arrive unchanged, so the target itself stays
    // premultiplied and can be composited later.
    EXPECT_TRUE(near(over_nothing[9], {128, 0, 0, 128})) << text(over_nothing[9]);
}

TEST_F(RendererDrawing, ScissorRoundsFractionalPointsPerPixel) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 100, 100);
    const Color32 green{0, 255, 0, 255};
    // At 2 pixels per point, (10.2, 0)–(20.5, 8) points is pixels x 20..40, y 0..15.
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {50, 50}}, green, white), {{10.2f, 0.0f}, {20.5f, 8.0f}})};
    const std::vector<Color32> pixels = draw(renderer, target, primitives, 2.0f);
    // The pixels are stored row by row, 100 to a row.
    auto at = [&](int x, int y) { return pixels[y * 100 + x]; };
    // The clip's edges are scaled and then rounded: 10.2 × 2 = 20.4 becomes 20, and 20.5 × 2 = 41
    // and 8 × 2 = 16 are the exclusive ends. The quad covers the whole target, so the scissor
    // alone sets these borders.
    EXPECT_EQ(at(19, 5), opaque_black);
    EXPECT_EQ(at(20, 5), green);
    EXPECT_EQ(at(40, 5), green);
    EXPECT_EQ(at(41, 5), opaque_black);
    EXPECT_EQ(at(30, 0), green);
    EXPECT_EQ(at(30, 15), green);
    EXPECT_EQ(at(30, 16), opaque_black);
}

TEST_F(RendererDrawing, ClipOutsideTheTargetDrawsNothingButConsumesItsRanges) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    const Color32 red{255, 0, 0, 255};
    const Color32 blue{0, 0, 255, 255};
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {16, 16}}, red, white), {{20, 0}, {30, 16}}),
        clipped(quad({{0, 0}, {8, 16}}, blue, white))};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // The first mesh is clipped away, as its clip starts at x = 20 on a target 16 wide, but its
    // buffer ranges must still be stepped over. If they were not, the second primitive would draw
    // the red full-size quad and both pixels checked here would be red.
    EXPECT_EQ(pixels[8 * 16 + 2], blue);
    EXPECT_EQ(pixels[8 * 16 + 12], opaque_black);
}

TEST_F(RendererDrawing, EntryPointFollowsTheTargetFormat) {
    // The same sRGB-encoded colour must land as the same bytes in a plain and an sRGB target:
    // the gamma entry point writes it as it is, the linear one decodes it for the target to
    // encode again.
    const Color32 colour{200, 100, 30, 255};
    const std::vector<ClippedPrimitive> primitives{clipped(quad({{0, 0}, {4, 4}}, colour, white))};
    struct Case {
        gpu::TextureFormat format;
        bool warns;
    };
    const Case cases[] = {
        {gpu::TextureFormat::bgra8unorm, false},
        {gpu::TextureFormat::rgba8unorm, false},
        {gpu::TextureFormat::bgra8unorm_srgb, true},
        {gpu::TextureFormat::rgba8unorm_srgb, true},
    };
    for (const Case& c : cases) {
        const std::size_t warnings_before =
            log_->messages(log::Level::warn, log_target::renderer).size();
        Renderer renderer = make_renderer(c.format);
        const std::vector<std::string> warnings =
            log_->messages(log::Level::warn, log_target::renderer);
        // The log is shared by the four renderers, so the warnings are counted as a difference.
        // Creating a renderer for an sRGB target adds exactly one, and a plain target adds none.
        EXPECT_EQ(warnings.size() - warnings_before, c.warns ? 1u : 0u) << gpu::to_string(c.format);
        if (c.warns) {
            // The last record is the one that this renderer added, as the check above has just
            // counted it.
            EXPECT_NE(warnings.back().find(gpu::to_string(c.format)), std::string::npos);
            EXPECT_NE(warnings.back().find("linear"), std::string::npos);
        }
        const testing::Target target = create_target(c.format, 4, 4);
        const Color32 pixel = draw(renderer, target, primitives)[5];
        // The three colour channels differ widely, so swapped red and blue in the BGRA formats
        // would show. One step of tolerance leaves room for the rounding of decoding and encoding.
        EXPECT_TRUE(near(pixel, colour)) << gpu::to_string(c.format) << " " << text(pixel);
    }
}

TEST_F(RendererDrawing, DitheringStaysWithinOneStepOfTheUnditheredValue) {
    // A texel of 128 times a vertex colour of 100 is 50.2 of 255: plain rendering gives 50,
    // dithering 50 or 51 from pixel to pixel.
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 64, 64);
    const TextureId grey{TextureId::Kind::managed, 1};
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {64, 64}}, {100, 100, 100, 255}, grey))};
    // Each run gets its own renderer and its own upload of the grey texel, so the dithering option
    // is the one thing that differs between the two images.
    auto render_with = [&](bool dithering) {
        Renderer renderer = create_renderer(device_, gpu::TextureFormat::rgba8unorm,
                                            {std::nullopt, 1, dithering, false});
        renderer.update_texture(device_, queue_, grey,
                                {testing::solid_image(1, 1, {128, 128, 128, 255}), {}, {}});
        return draw(renderer, target, primitives);
    };
    const std::vector<Color32> plain = render_with(false);
    const std::vector<Color32> dithered = render_with(true);
    int changed = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        ASSERT_TRUE(near(plain[i], dithered[i]))
            << i << " " << text(plain[i]) << " " << text(dithered[i]);
        // Dithering may move the colour channels only. An alpha below 255 would make an opaque
        // surface slightly see-through.
        EXPECT_EQ(dithered[i].a, 255);
        if (!(plain[i] == dithered[i])) ++changed;
    }
    EXPECT_TRUE(near(plain[0], {50, 50, 50, 255})) << text(plain[0]);
    // Of the 4096 pixels, more than 409 and fewer than 3686 must differ. The lower bound catches
    // dithering that does nothing, the upper one a constant shift of the whole image.
    EXPECT_GT(changed, 64 * 64 / 10);
    EXPECT_LT(changed, 64 * 64 * 9 / 10);
}

TEST_F(RendererDrawing, MissingTextureWarnsAndDrawsNothingWhileOthersDraw) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    const Color32 red{255, 0, 0, 255};
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {8, 16}}, red, {TextureId::Kind::managed, 99})),
        clipped(quad({{8, 0}, {16, 16}}, red, white))};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // The mesh with the unknown texture leaves its half at the clear colour. The next one must
    // still find its own ranges: drawn with the skipped mesh's, the red would land in the left
    // half and pixel (12, 8) would be black.
    EXPECT_EQ(pixels[8 * 16 + 3], opaque_black);
    EXPECT_EQ(pixels[8 * 16 + 12], red);
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::renderer),
              std::vector<std::string>{"Missing texture: Managed(99)"});
}

TEST_F(RendererDrawing, EmptyMeshesDrawNothingAndNeverReuseEarlierRanges) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    const Color32 red{255, 0, 0, 255};
    const std::vector<ClippedPrimitive> full{clipped(quad({{0, 0}, {16, 16}}, red, white))};
    // Shows that the full quad reaches the target at all; otherwise the black pixels expected
    // below would prove nothing.
    EXPECT_EQ(draw(renderer, target, full)[0], red);

    // Two of the meshes are empty on one side only, so neither the vertex count nor the index
    // count alone tells whether there is something to draw.
    Mesh no_vertices = quad({{0, 0}, {16, 16}}, red, white);
    no_vertices.vertices.clear();
    Mesh no_indices = quad({{0, 0}, {16, 16}}, red, white);
    no_indices.indices.clear();
    Mesh nothing;
    nothing.texture_id = white;
    struct Case {
        const char* name;
        std::vector<ClippedPrimitive> primitives;
    };
    const Case cases[] = {
        {"no vertices", {clipped(no_vertices)}},
        {"no indices", {clipped(no_indices)}},
        {"empty mesh", {clipped(nothing)}},
        {"empty then full", {clipped(nothing), clipped(quad({{0, 0}, {8, 16}}, red, white))}},
    };
    for (const Case& c : cases) {
        // Each frame follows one that drew the whole target from the same buffers.
        draw(renderer, target, full);
        const std::vector<Color32> pixels = draw(renderer, target, c.primitives);
        // Pixel (12, 8) lies inside the full quad but outside the left half that the last case
        // draws, so any range left over from the frame before would turn it red.
        EXPECT_EQ(pixels[8 * 16 + 12], opaque_black) << c.name;
        // An empty mesh still gets a range in both lists. render() pairs primitives with ranges by
        // position, and a missing entry would shift the meshes after it.
        EXPECT_EQ(renderer.index_buffer.ranges.size(), c.primitives.size()) << c.name;
        EXPECT_EQ(renderer.vertex_buffer.ranges.size(), c.primitives.size()) << c.name;
    }
    // The full mesh that follows the empty one must draw from its own ranges.
    EXPECT_EQ(draw(renderer, target, cases[3].primitives)[8 * 16 + 2], red);
}

TEST_F(RendererDrawing, IndicesBeyondTheMeshsVerticesStayInsideTheBuffer) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    const Color32 red{255, 0, 0, 255};
    Mesh stray = quad({{8, 0}, {16, 16}}, red, white);
    // The first triangle is sound, while the second refers to vertex 100000 of a mesh that has
    // only a few.
    stray.indices = {0, 1, 2, 0, 2, 100000};
    const std::vector<ClippedPrimitive> primitives{clipped(quad({{0, 0}, {8, 16}}, red, white)),
                                                   clipped(stray)};
    // Robust buffer access: no fault and no validation error; the sound triangle still draws.
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    EXPECT_EQ(pixels[8 * 16 + 2], red);
    // Pixel (14, 1) is in the top right corner of the right half, covered by the sound triangle.
    // What the stray triangle covers is left unchecked, as the value read for an index out of
    // bounds is not fixed.
    EXPECT_EQ(pixels[1 * 16 + 14], red);
}

TEST_F(RendererDrawing, FrameWithoutPrimitivesOnlyClears) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    gpu::CommandEncoder encoder = device_.create_command_encoder().value();
    // An empty list of primitives yields no command buffers and no ranges. This encoder is never
    // submitted; draw() below records its own frame.
    EXPECT_TRUE(renderer.update_buffers(device_, queue_, encoder, {}, {{4, 4}, 1.0f}).empty());
    EXPECT_TRUE(renderer.index_buffer.ranges.empty());
    EXPECT_EQ(draw(renderer, target, {})[0], opaque_black);
}

// Records the order of its calls and fills its rectangle with a flat quad of its own.
class RecordingCallback : public CallbackTrait {
  public:
    // Keeps a reference, so the vector must outlive the callback; the test declares it ahead of
    // the primitives that own the callback.
    explicit RecordingCallback(std::vector<std::string>& calls) : calls_(calls) {}
    std::vector<gpu::CommandBuffer> prepare(const gpu::Device&, gpu::Queue&,
                                            const ScreenGeometry& screen, gpu::CommandEncoder&,
                                            CallbackStore& store) override {
        calls_.push_back("prepare " + std::to_string(screen.size_in_pixels[0]));
        // The store is read back by type, so this has to be a std::string, not a string literal,
        // for get<std::string>() to find it in the later steps.
        store.insert(std::string("stored"));
        return {};
    }
    std::vector<gpu::CommandBuffer> finalize_prepare(const gpu::Device&, gpu::Queue&,
                                                     gpu::CommandEncoder&,
                                                     CallbackStore& store) override {
        // Dereferenced without a check: it relies on prepare() having run first with the same
        // store, which is part of what the test proves.
        calls_.push_back("finalize " + *store.get<std::string>());
        return {};
    }
    void paint(const PaintCallbackInfo& info, gpu::RenderPass&,
               const CallbackStore& store) override {
        // The viewport comes from the callback's own rectangle in points and is turned into pixels
        // by info.
        const ViewportInPixels v = info.viewport_in_pixels();
        calls_.push_back("paint " + std::to_string(v.left_px) + "," + std::to_string(v.width_px) +
                         " " + *store.get<std::string>());
    }

  private:
    std::vector<std::string>& calls_;
};

TEST_F(RendererDrawing, PaintCallbacksArePreparedAndPaintedAndTheNextMeshStillDraws) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    std::vector<std::string> calls;
    const Color32 red{255, 0, 0, 255};
    const Rect everywhere{{0, 0}, {16, 16}};
    // The first entry is a callback of the expected kind. The second carries an int in its
    // std::any, which the renderer cannot use, so it is passed over with a warning. The mesh comes
    // last to show that neither disturbs what follows.
    const std::vector<ClippedPrimitive> primitives{
        {everywhere,
         make_paint_callback({{2, 0}, {6, 16}}, std::make_shared<RecordingCallback>(calls))},
        {everywhere, PaintCallback{{{0, 0}, {4, 4}}, std::make_shared<const std::any>(42)}},
        clipped(quad({{8, 0}, {16, 16}}, red, white))};
    // If the callback's viewport, 4 pixels wide from x = 2, stayed in force, the red quad over x 8
    // to 16 would be squeezed into x 4 to 6 and pixel (12, 8) would stay black.
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // At one pixel per point the rectangle from x = 2 to 6 becomes left 2, width 4. Each step is
    // called once and in this order.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"prepare 16", "finalize stored", "paint 2,4 stored"}));
    // After the callback's own viewport the mesh is drawn with the full one again.
    EXPECT_EQ(pixels[8 * 16 + 12], red);
    // Pixel (3, 8) lies in the callback's rectangle, and paint() records its call without drawing,
    // so the clear colour remains.
    EXPECT_EQ(pixels[8 * 16 + 3], opaque_black);
    // The one warning is for the int payload.
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::renderer).size(), 1u);
}

TEST_F(RendererDrawing, PaintCallbackWithoutAnObjectIsSkippedWithAnError) {
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 16, 16);
    const Color32 red{255, 0, 0, 255};
    const Rect everywhere{{0, 0}, {16, 16}};
    const std::vector<ClippedPrimitive> primitives{
        {everywhere, make_paint_callback({{0, 0}, {8, 16}}, nullptr)},
        clipped(quad({{8, 0}, {16, 16}}, red, white))};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    EXPECT_EQ(pixels[8 * 16 + 12], red);
    // A null callback is reported as an error, unlike a payload of a foreign type, and just once
    // for the frame. The mesh behind it is drawn as usual.
    EXPECT_EQ(log_->messages(log::Level::error, log_target::renderer),
              std::vector<std::string>{"Skipping a paint callback without an object."});
}

TEST_F(RendererDrawing, PipelineTakesDepthAndMultisampleOptions) {
    const Color32 red{255, 0, 0, 255};
    const std::vector<ClippedPrimitive> primitives{clipped(quad({{0, 0}, {8, 8}}, red, white))};
    // A sample count of 0 must work like 1: both pipelines have to fit the same single-sampled
    // target.
    for (const std::uint32_t samples : {0u, 1u}) {
        Renderer renderer =
            make_renderer(gpu::TextureFormat::rgba8unorm, {std::nullopt, samples, false, false});
        const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 8, 8);
        EXPECT_EQ(draw(renderer, target, primitives)[9], red) << samples;
    }

    // Depth testing always passes and writes nothing.
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm,
                                      {gpu::TextureFormat::depth32float, 4, false, false});
    // draw() is not used here, because this pipeline needs a pass with a 4-sample colour
    // attachment, a depth attachment and a resolve target.
    gpu::TextureDescriptor descriptor;
    descriptor.size = {8, 8, 1};
    descriptor.sample_count = 4;
    descriptor.format = gpu::TextureFormat::rgba8unorm;
    descriptor.usage = gpu::TextureUsage::render_attachment;
    const gpu::TextureView multisampled =
        device_.create_texture(descriptor).value().create_view().value();
    // Size, sample count and usage are carried over from the colour texture, since the attachments
    // of one pass must agree in size and sample count.
    descriptor.format = gpu::TextureFormat::depth32float;
    const gpu::TextureView depth = device_.create_texture(descriptor).value().create_view().value();
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 8, 8);
    const ScreenGeometry screen{{8, 8}, 1.0f};

    gpu::CommandEncoder encoder = device_.create_command_encoder().value();
    // Runs before the pass is begun, because copies into the buffers cannot be recorded on an
    // encoder while one of its passes is open.
    std::vector<gpu::CommandBuffer> buffers =
        renderer.update_buffers(device_, queue_, encoder, primitives, screen);
    {
        gpu::RenderPassColorAttachment color;
        color.view = multisampled;
        // The four samples of a pixel are averaged into the single-sampled target at the end of
        // the pass, and only that target is read back.
        color.resolve_target = target.view;
        color.load_op = gpu::LoadOp::clear;
        color.store_op = gpu::StoreOp::store;
        color.clear_value = {0, 0, 0, 1};
        gpu::RenderPassDepthStencilAttachment depth_attachment;
        depth_attachment.view = depth;
        depth_attachment.depth_load_op = gpu::LoadOp::clear;
        depth_attachment.depth_store_op = gpu::StoreOp::store;
        depth_attachment.depth_clear_value = 0.0f;  // "always" passes even against 0
        gpu::RenderPass pass = encoder.begin_render_pass({"depth pass", {color}, depth_attachment});
        renderer.render(pass, primitives, screen);
        // The pass must be ended before the encoder can be finished.
        pass.end();
    }
    // The encoder's own commands go last, behind whatever update_buffers returned, so that work
    // prepared for the frame is executed before the pass that uses it.
    buffers.push_back(encoder.finish().value());
    queue_.submit(std::move(buffers));
    EXPECT_EQ(read_back(target)[9], red);
}

using RendererDeathTest = RendererDrawing;

TEST_F(RendererDeathTest, RenderWithMoreMeshesThanUploadedStops) {
    // In this style the child process starts the test program afresh instead of going on from a
    // fork, which would carry over the GPU driver's state without its threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    const std::vector<ClippedPrimitive> one{clipped(quad({{0, 0}, {4, 4}}, {}, white))};
    // Leaves the renderer with ranges for one mesh, so the two meshes rendered below are one more
    // than was uploaded.
    draw(renderer, target, one);
    const std::vector<ClippedPrimitive> two{one[0], one[0]};
    // The block runs in the child, so the abort does not end this process. The expected text is a
    // regular expression, hence the escaped brackets.
    EXPECT_DEATH(
        {
            gpu::CommandEncoder encoder = device_.create_command_encoder().value();
            gpu::RenderPassColorAttachment color;
            color.view = target.view;
            gpu::RenderPass pass = encoder.begin_render_pass({"", {color}, std::nullopt});
            renderer.render(pass, two, {{4, 4}, 1.0f});
        },
        "You must call .update_buffers\\(\\) before .render\\(\\)");
}

TEST_F(RendererDeathTest, ImageWhosePixelCountIsNotItsSizeStops) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    Renderer renderer = make_renderer(gpu::TextureFormat::rgba8unorm);
    ColorImage short_image = testing::solid_image(4, 4, {});
    // Leaves 15 pixels in an image that still claims 4 × 4 = 16.
    short_image.pixels.pop_back();
    // A wrong pixel count ends the process, in contrast to an image that does not fit its texture,
    // which is logged and refused.
    EXPECT_DEATH(renderer.update_texture(device_, queue_, white, {short_image, {}, std::nullopt}),
                 "Mismatch between texture size and texel count");
}

}  // namespace
}  // namespace kavrel::painter
