// Textures on lavapipe: filtering and wrapping (by the sampler and by the shader's own
// predictable filtering), partial updates, refused updates, sampler caching, freeing, user
// textures, and the growth of the mesh buffers.

#include <algorithm>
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
using testing::solid_image;

// Uploads small images, draws them on lavapipe and compares the pixels with a filter computed on
// the CPU or with plain expected colours. The other tests look inside the renderer: its texture
// entries, its sampler cache and its vertex and index buffers. Handles are compared by state_,
// which tells whether an object was kept or replaced. A usual test calls update_texture, lists
// quads that show the texture and passes them to the fixture's draw(), whose pixels come row by
// row. Problems that the renderer reports instead of stopping are counted in log_.
constexpr TextureId picture{TextureId::Kind::managed, 7};
constexpr Color32 opaque_white{255, 255, 255, 255};
constexpr Color32 opaque_black{0, 0, 0, 255};
// With nearest filtering, a 4×4 image on a 4×4 target gives one texel per pixel, so colours can be
// compared exactly.
constexpr TextureOptions nearest{TextureFilter::nearest, TextureFilter::nearest,
                                 TextureWrapMode::clamp_to_edge, MipmapMode::none};

std::string text(Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) +
           ", " + std::to_string(c.a) + ")";
}

// The tolerance is spelled out by the caller, since 0 is meant for nearest filtering and 2 for
// linear.
bool near(Color32 a, Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance && std::abs(a.a - b.a) <= tolerance;
}

// 2×2 texels: red, green / blue, white.
const ColorImage two_by_two{
    2, 2, {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}}};

// The wrap rules, on one axis.
int wrap(int c, int size, TextureWrapMode mode) {
    switch (mode) {
        case TextureWrapMode::repeat:
            // In C++ the remainder of a negative number is negative, so size is added before the
            // second modulo: for size 2, −1 gives −1, then 1, the last texel.
            return ((c % size) + size) % size;
        case TextureWrapMode::mirrored_repeat: {
            const int period = 2 * size;
            const int phase = ((c % period) + period) % period;
            // One period holds the image forwards and then backwards. For size 2, coordinates 0,
            // 1, 2, 3 give texels 0, 1, 1, 0, and −1 has phase 3 and thus texel 0.
            return std::min(phase, period - 1 - phase);
        }
        default:
            // Clamping to the edge: with size 2, −2 gives 0 and 3 gives 1.
            return std::clamp(c, 0, size - 1);
    }
}

// The expected colour of the 2×2 image at texture coordinate (u, v).
Color32 reference(float u, float v, TextureFilter filter, TextureWrapMode mode) {
    // Wraps each axis on its own and takes coordinates outside the image, so the filters below
    // need no edge cases. The channels become floats for the mixing.
    auto texel = [&](int x, int y) {
        const Color32 c = two_by_two.pixels[wrap(y, 2, mode) * 2 + wrap(x, 2, mode)];
        return std::array<float, 4>{float(c.r), float(c.g), float(c.b), float(c.a)};
    };
    std::array<float, 4> result;
    if (filter == TextureFilter::nearest) {
        // floor, not a cast alone, because a cast rounds towards zero: u = −0.4375 gives −0.875,
        // which belongs to texel −1 and not 0.
        result = texel(int(std::floor(u * 2)), int(std::floor(v * 2)));
    } else {
        // Texel centres lie at half coordinates, hence the shift by 0.5. For u = −0.9375 this
        // gives px = −2.375, so bx = −3 and fx = 0.625: the mix is 37.5% of texel −3 and 62.5% of
        // texel −2, each wrapped afterwards.
        const float px = u * 2 - 0.5f, py = v * 2 - 0.5f;
        const int bx = int(std::floor(px)), by = int(std::floor(py));
        const float fx = px - bx, fy = py - by;
        const auto t00 = texel(bx, by), t10 = texel(bx + 1, by), t01 = texel(bx, by + 1),
                   t11 = texel(bx + 1, by + 1);
        // Mixes along x in the upper and the lower row first, then along y between the two
        // results.
        for (int i = 0; i < 4; ++i) {
            const float top = t00[i] + (t10[i] - t00[i]) * fx;
            const float bottom = t01[i] + (t11[i] - t01[i]) * fx;
            result[i] = top + (bottom - top) * fy;
        }
    }
    // Rounded to nearest, since a cast alone would cut 127.5 down to 127 and lean every mixed
    // channel downwards.
    return {std::uint8_t(std::lround(result[0])), std::uint8_t(std::lround(result[1])),
            std::uint8_t(std::lround(result[2])), std::uint8_t(std::lround(result[3]))};
}

class RendererTextures : public testing::GpuTest {
  protected:
    // With predictable set, the shader filters and wraps by itself instead of leaving it to the
    // sampler. Dithering stays off, as it would change the colours compared here.
    Renderer make_renderer(bool predictable = false) {
        return create_renderer(device_, gpu::TextureFormat::rgba8unorm,
                               {std::nullopt, 1, false, predictable});
    }
};

TEST_F(RendererTextures, FiltersAndWrapsLikeTheReference) {
    // A 24×24 target shows texture coordinates −1…2 on both axes: a quarter texel per pixel,
    // so no pixel centre falls on a texel edge.
    constexpr int size = 24;
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, size, size);
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {size, size}}, opaque_white, picture, {{-1, -1}, {2, 2}}))};
    // The sampler and the shader's own filtering are held to the same reference, so both have to
    // agree on all three wrap modes.
    for (const bool predictable : {false, true}) {
        Renderer renderer = make_renderer(predictable);
        for (const TextureFilter filter : {TextureFilter::nearest, TextureFilter::linear}) {
            for (const TextureWrapMode mode :
                 {TextureWrapMode::clamp_to_edge, TextureWrapMode::repeat,
                  TextureWrapMode::mirrored_repeat}) {
                // The same id is uploaded again with other options, so each round also depends on
                // the new options replacing those of the round before.
                renderer.update_texture(device_, queue_, picture,
                                        {two_by_two, {filter, filter, mode}, std::nullopt});
                const std::vector<Color32> pixels = draw(renderer, target, primitives);
                // The sampler's linear weights are 8-bit fixed point on lavapipe.
                const int tolerance = filter == TextureFilter::nearest ? 0 : 2;
                int wrong = 0;
                // Both loops stop after three wrong pixels. A broken filter could otherwise report
                // all 576 pixels of the target for each combination.
                for (int y = 0; y < size && wrong < 3; ++y) {
                    for (int x = 0; x < size && wrong < 3; ++x) {
                        // Takes the coordinate at the pixel's centre: x = 0 gives −1 + 3 × 0.5/24
                        // = −0.9375 and x = 23 gives 1.9375.
                        const float u = -1.0f + 3.0f * (x + 0.5f) / size;
                        const float v = -1.0f + 3.0f * (y + 0.5f) / size;
                        const Color32 expected = reference(u, v, filter, mode);
                        const Color32 actual = pixels[y * size + x];
                        if (!near(actual, expected, tolerance)) {
                            ++wrong;
                            ADD_FAILURE()
                                << "predictable " << predictable << " filter " << int(filter)
                                << " wrap " << int(mode) << " at " << x << "," << y << ": "
                                << text(actual) << " expected " << text(expected);
                        }
                    }
                }
            }
        }
    }
}

TEST_F(RendererTextures, PartialUpdateReplacesItsRectangleOnly) {
    Renderer renderer = make_renderer();
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    renderer.update_texture(device_, queue_, picture,
                            {solid_image(4, 4, opaque_white), nearest, std::nullopt});
    // A copy of the handle, kept to tell afterwards whether the entry still has the same bind
    // group.
    const gpu::BindGroup bind_group = renderer.textures.at(picture).bind_group;
    const Color32 red{255, 0, 0, 255};
    // The position is x first, then y, so an image 2 wide and 1 high at {1, 2} replaces texels (1,
    // 2) and (2, 2).
    renderer.update_texture(device_, queue_, picture,
                            {solid_image(2, 1, red), nearest, std::array<std::size_t, 2>{1, 2}});
    // Same options: the bind group stays.
    EXPECT_EQ(renderer.textures.at(picture).bind_group.state_, bind_group.state_);

    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {4, 4}}, opaque_white, picture))};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool updated = y == 2 && (x == 1 || x == 2);
            EXPECT_EQ(pixels[y * 4 + x], updated ? red : opaque_white) << x << "," << y;
        }
    }
}

TEST_F(RendererTextures, RefusesUpdatesOutsideTheTextureOrOfImpossibleSize) {
    Renderer renderer = make_renderer();
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    renderer.update_texture(device_, queue_, picture,
                            {solid_image(4, 4, opaque_white), nearest, std::nullopt});
    // Held for comparison: a refused update must leave this very texture in place, also when the
    // update was meant to replace the whole image.
    const gpu::Texture texture = *renderer.textures.at(picture).texture;
    const Color32 red{255, 0, 0, 255};
    const std::uint64_t max_side = device_.limits().max_texture_dimension_2d;
    using Pos = std::optional<std::array<std::size_t, 2>>;
    struct Case {
        const char* name;
        ImageDelta delta;
    };
    // An update must fit with origin and size together: x = 3 plus width 2 ends at 5 in a texture
    // 4 wide. For the huge origin, adding the width of 1 wraps around to 0, so a plain comparison
    // of the sum would let it through. Sizes of zero and sides above the device's limit are
    // refused as well.
    const Case cases[] = {
        {"past the right edge", {solid_image(2, 2, red), nearest, Pos{{3, 0}}}},
        {"past the bottom edge", {solid_image(1, 2, red), nearest, Pos{{0, 3}}}},
        {"origin outside", {solid_image(1, 1, red), nearest, Pos{{4, 0}}}},
        {"huge origin", {solid_image(1, 1, red), nearest, Pos{{~std::size_t{0}, 0}}}},
        {"larger than the texture", {solid_image(5, 1, red), nearest, Pos{{0, 0}}}},
        {"zero width, whole", {solid_image(0, 4, red), nearest, std::nullopt}},
        {"zero height, partial", {solid_image(4, 0, red), nearest, Pos{{0, 0}}}},
        {"over the limit", {solid_image(max_side + 1, 1, red), nearest, std::nullopt}},
    };
    for (const Case& c : cases) {
        const std::size_t errors_before =
            log_->messages(log::Level::error, log_target::renderer).size();
        renderer.update_texture(device_, queue_, picture, c.delta);
        // Each refusal logs one error, counted from the level before it because the log runs
        // through all cases.
        EXPECT_EQ(log_->messages(log::Level::error, log_target::renderer).size(), errors_before + 1)
            << c.name;
        EXPECT_EQ(renderer.textures.at(picture).texture->state_, texture.state_) << c.name;
    }
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {4, 4}}, opaque_white, picture))};
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // All updates were red, so any texel written by a refused one would be visible here.
    EXPECT_TRUE(
        std::all_of(pixels.begin(), pixels.end(), [](Color32 c) { return c == opaque_white; }));
}

TEST_F(RendererTextures, PartialUpdateOfAMissingTextureWarnsAndChangesNothing) {
    Renderer renderer = make_renderer();
    // The position makes this a partial update. There is no texture to write into, and a 1×1 piece
    // does not tell how large the whole should be, so no entry is created.
    renderer.update_texture(
        device_, queue_, picture,
        {solid_image(1, 1, opaque_white), {}, std::array<std::size_t, 2>{0, 0}});
    EXPECT_TRUE(renderer.textures.empty());
    EXPECT_EQ(log_->messages(log::Level::warn, log_target::renderer),
              std::vector<std::string>{"Partial update of a missing texture: Managed(7)"});
}

TEST_F(RendererTextures, SamplersAreCachedByOptionsAndNewOptionsGetANewBindGroup) {
    Renderer renderer = make_renderer();
    const TextureOptions linear{};
    TextureOptions repeat = linear;
    repeat.wrap_mode = TextureWrapMode::repeat;
    const TextureId other{TextureId::Kind::managed, 8};
    renderer.update_texture(device_, queue_, picture,
                            {solid_image(2, 2, opaque_white), linear, {}});
    renderer.update_texture(device_, queue_, other, {solid_image(2, 2, opaque_white), linear, {}});
    // Two textures with equal options share one sampler.
    EXPECT_EQ(renderer.samplers.size(), 1u);

    // Copied by value, because the update below changes the entry in place; `after` is a reference
    // to the changed one.
    const TextureEntry before = renderer.textures.at(picture);
    renderer.update_texture(
        device_, queue_, picture,
        {solid_image(1, 1, opaque_black), repeat, std::array<std::size_t, 2>{1, 1}});
    const TextureEntry& after = renderer.textures.at(picture);
    EXPECT_EQ(after.texture->state_, before.texture->state_);
    // A bind group is fixed once made, so another sampler needs a new group even though the
    // texture stays the same.
    EXPECT_NE(after.bind_group.state_, before.bind_group.state_);
    EXPECT_EQ(after.options, repeat);
    EXPECT_EQ(renderer.samplers.size(), 2u);
    // Mipmap mode is part of the key although it changes nothing in the sampler.
    TextureOptions mipmapped = linear;
    mipmapped.mipmap_mode = MipmapMode::linear;
    renderer.update_texture(device_, queue_, other,
                            {solid_image(2, 2, opaque_white), mipmapped, {}});
    // The default options are no longer used by either texture, but their sampler remains cached:
    // default, repeat and mipmapped make three.
    EXPECT_EQ(renderer.samplers.size(), 3u);
}

TEST_F(RendererTextures, SamplerThatCouldNotBeMadeIsNotCached) {
    Renderer renderer = make_renderer();
    const TextureOptions linear{};
    TextureOptions repeat = linear;
    repeat.wrap_mode = TextureWrapMode::repeat;
    renderer.update_texture(device_, queue_, picture,
                            {solid_image(2, 2, opaque_white), linear, {}});
    ASSERT_EQ(renderer.samplers.size(), 1u);
    // On a destroyed device the texture is kept but no sampler for new options can be made.
    device_.destroy();
    // The options are new to the cache, which forces the renderer to ask the destroyed device for
    // a sampler.
    renderer.update_texture(
        device_, queue_, picture,
        {solid_image(1, 1, opaque_black), repeat, std::array<std::size_t, 2>{0, 0}});
    EXPECT_EQ(renderer.samplers.size(), 1u);
    // A cached failure would be handed out again for these options on each later update.
    EXPECT_EQ(renderer.samplers.count(repeat), 0u);
    // The errors on the destroyed device are provoked by the test itself, so the log is told to
    // drop them.
    log_->forget_gpu_errors();
}

TEST_F(RendererTextures, FreedTexturesAreGoneAndUnknownIdsChangeNothing) {
    Renderer renderer = make_renderer();
    // Freeing an id that was never uploaded must be harmless and must not create an entry.
    renderer.free_texture(picture);
    EXPECT_TRUE(renderer.textures.empty());
    renderer.update_texture(device_, queue_, picture, {solid_image(2, 2, opaque_white), {}, {}});
    ASSERT_NE(renderer.texture_entry(picture), nullptr);
    renderer.free_texture(picture);
    EXPECT_EQ(renderer.texture_entry(picture), nullptr);
    EXPECT_TRUE(log_->records().empty() ||
                log_->messages(log::Level::warn, log_target::renderer).empty());
}

TEST_F(RendererTextures, UserTexturesAreNumberedFromZeroAndDraw) {
    Renderer renderer = make_renderer();
    gpu::TextureDescriptor descriptor;
    descriptor.size = {2, 2, 1};
    descriptor.format = gpu::TextureFormat::rgba8unorm;
    // copy_dst is needed for the write below, texture_binding for sampling it while drawing.
    descriptor.usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst;
    const gpu::Texture texture = device_.create_texture(descriptor).value();
    const std::vector<Color32> green(4, Color32{0, 255, 0, 255});
    // The layout is offset 0, 8 bytes per row (2 texels of 4 bytes) and 2 rows, which matches the
    // 16 bytes of the four green texels.
    ASSERT_TRUE(queue_.write_texture({texture, 0, {}, gpu::TextureAspect::all},
                                     std::as_bytes(std::span(green)), {0, 8, 2}, {2, 2, 1}));
    const gpu::TextureView view = texture.create_view().value();

    const TextureId first =
        renderer.register_native_texture(device_, view, gpu::FilterMode::linear);
    const TextureId second =
        renderer.register_native_texture(device_, view, gpu::FilterMode::nearest);
    // The kind is part of the id, so user 0 and managed 0 are different textures and the two
    // numberings cannot collide.
    EXPECT_EQ(first, (TextureId{TextureId::Kind::user, 0}));
    EXPECT_EQ(second, (TextureId{TextureId::Kind::user, 1}));
    EXPECT_EQ(renderer.next_user_texture_id, 2u);
    ASSERT_NE(renderer.texture_entry(first), nullptr);
    // The entry of a user texture holds neither texture nor options, just what is needed to bind
    // the caller's view.
    EXPECT_FALSE(renderer.texture_entry(first)->texture);
    EXPECT_FALSE(renderer.texture_entry(first)->options);
    // The sampler cache is keyed by TextureOptions, and textures registered with a bare filter
    // mode do not go through it.
    EXPECT_TRUE(renderer.samplers.empty());

    const gpu::BindGroup old_group = renderer.texture_entry(second)->bind_group;
    // Replaces what an existing id shows: the bind group is new, while the id and the counter
    // stay, so meshes that refer to the id remain valid.
    renderer.update_native_texture(device_, view, gpu::FilterMode::linear, second);
    EXPECT_NE(renderer.texture_entry(second)->bind_group.state_, old_group.state_);
    EXPECT_EQ(renderer.next_user_texture_id, 2u);

    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {4, 4}}, opaque_white, second))};
    EXPECT_EQ(draw(renderer, target, primitives)[5], (Color32{0, 255, 0, 255}));
}

TEST_F(RendererTextures, MeshBuffersGrowToTwiceOrTheNeedAndStayPutWhenTheyFit) {
    struct Case {
        std::size_t vertices;
        std::size_t indices;
        std::uint64_t vertex_capacity;
        std::uint64_t index_capacity;
    };
    // A vertex takes 20 bytes and an index 4. 1024 vertices fill the initial 20480 bytes exactly,
    // so nothing grows. 1025 need 20500, so the capacity doubles to 40960. 3000 need 60000, more
    // than the double, and get just that. The index figures follow the same rule from 12288 bytes.
    const Case cases[] = {
        {1024, 3072, 20480, 12288},
        {1025, 3073, 40960, 24576},
        {3000, 9000, 60000, 36000},
    };
    for (const Case& c : cases) {
        Renderer renderer = make_renderer();
        Mesh mesh;
        // The contents do not matter, as the mesh is uploaded but never drawn; that is also why
        // its texture need not exist.
        mesh.vertices.resize(c.vertices);
        mesh.indices.resize(c.indices);
        mesh.texture_id = picture;
        const std::vector<ClippedPrimitive> primitives{clipped(mesh)};
        for (int frame = 0; frame < 2; ++frame) {
            // Taken before each update, so that the second frame can be checked for keeping the
            // buffer the first one left.
            const auto buffer_before = renderer.vertex_buffer.buffer.state_;
            gpu::CommandEncoder encoder = device_.create_command_encoder().value();
            renderer.update_buffers(device_, queue_, encoder, primitives, {{8, 8}, 1.0f});
            EXPECT_FALSE(renderer.buffers_failed);
            EXPECT_EQ(renderer.vertex_buffer.capacity, c.vertex_capacity) << c.vertices;
            EXPECT_EQ(renderer.vertex_buffer.buffer.size(), c.vertex_capacity) << c.vertices;
            EXPECT_EQ(renderer.index_buffer.capacity, c.index_capacity) << c.indices;
            EXPECT_EQ(renderer.index_buffer.buffer.size(), c.index_capacity) << c.indices;
            EXPECT_EQ(renderer.vertex_buffer.ranges,
                      (std::vector<ByteRange>{{0, c.vertices * vertex_size}}));
            // The second frame of the same size allocates nothing.
            if (frame == 1) {
                EXPECT_EQ(renderer.vertex_buffer.buffer.state_, buffer_before);
            }
        }
    }
}

TEST_F(RendererTextures, FailedStagingMarksTheFrameAndRenderDrawsNothing) {
    Renderer renderer = make_renderer();
    renderer.update_texture(device_, queue_, picture, {solid_image(1, 1, opaque_white), {}, {}});
    const testing::Target target = create_target(gpu::TextureFormat::rgba8unorm, 4, 4);
    const std::vector<ClippedPrimitive> primitives{
        clipped(quad({{0, 0}, {4, 4}}, opaque_white, picture))};
    // A destroyed vertex buffer takes no staged write.
    renderer.vertex_buffer.buffer.destroy();
    // Four vertices need 80 bytes and fit the 20480 there are, so the buffer is not replaced by a
    // larger one and the write goes to the destroyed buffer.
    const std::vector<Color32> pixels = draw(renderer, target, primitives);
    // The flag makes render() skip the frame. The range list is empty while one mesh is waiting,
    // which would otherwise stop the program as a missing update_buffers call.
    EXPECT_TRUE(renderer.buffers_failed);
    EXPECT_TRUE(renderer.vertex_buffer.ranges.empty());
    EXPECT_EQ(pixels[5], opaque_black);
    EXPECT_EQ(log_->messages(log::Level::error, log_target::renderer),
              std::vector<std::string>{
                  "Failed to create staging buffer for vertex data. Vertex count: 4. Required "
                  "vertex buffer size: 80. Actual size 20480 and capacity: 20480 (bytes)"});
    log_->forget_gpu_errors();
}

TEST_F(RendererTextures, UniformBlockIsWrittenWhenItChanges) {
    Renderer renderer = make_renderer(true);
    gpu::CommandEncoder encoder = device_.create_command_encoder().value();
    renderer.update_buffers(device_, queue_, encoder, {}, {{100, 50}, 1.0f});
    // The block holds the screen size in points: 100 × 50 pixels at 1 pixel per point. The
    // trailing 0 and 1 are dithering off and predictable filtering on.
    EXPECT_EQ(renderer.previous_locals, (Locals{{100.0f, 50.0f}, 0, 1}));
    renderer.update_buffers(device_, queue_, encoder, {}, {{100, 50}, 2.0f});
    // The pixel size is the same, but at 2 pixels per point the screen is 50 × 25 points, so a
    // comparison of pixel sizes alone would miss the change.
    EXPECT_EQ(renderer.previous_locals, (Locals{{50.0f, 25.0f}, 0, 1}));
}

}  // namespace
}  // namespace kavrel::painter
