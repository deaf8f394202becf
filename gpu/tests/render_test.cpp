// Drawing on the CPU driver: triangles read back to memory, WebGPU's y axis, scissors,
// multisampling, derived layouts with textures, and invalid draws that never reach the driver.

#include <array>
#include <cstdint>
#include <functional>

#include "colored_frag.h"
#include "colored_vert.h"
#include "gpu_fixture.hpp"
#include "test_shaders_dxbc.hpp"
#include "textured_frag.h"
#include "textured_vert.h"

namespace kavrel::gpu {
namespace {

// Draws small scenes in known colours and compares pixels, or whole images between the two back
// ends. RenderTest adds a 16 by 16 target and two shader modules to GpuTest; tests combine
// colored_pipeline, vertices and pass_on, and draw records one pass, submits it and reads the
// image back for pixel to look at. Invalid work is judged by finish failing and by the count of
// layer_errors. A pass has to end, by end() or by leaving its scope, before finish can succeed.
// Target, modules and pipelines belong to the current device, so replacing it means making them
// again.
constexpr std::uint32_t size = 16;

// The pipelines below depend on this memory layout: position at byte 0, colour at byte 8, and
// sizeof, 24 bytes, as the stride. The offsets are written out in the vertex states, so a change
// to the fields has to be made there too.
struct ColoredVertex {
    float x, y;
    float r, g, b, a;
};

// Takes a vector or std::array and gives a view, not a copy, so the container must live until the
// call that reads it returns. Three vertices give 3 * 24 = 72 bytes.
template <typename T>
std::span<const std::byte> bytes_of(const T& values) {
    return std::as_bytes(std::span(values));
}

// Holds what the drawing tests share. The helpers that create objects use the device of the
// moment, and on failure they record it with EXPECT and return an empty handle, so the test goes
// on to its own checks instead of stopping inside a helper.
class RenderTest : public testing::GpuTest {
  protected:
    void SetUp() override {
        GpuTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone. Without this check
        // the lines below would go on to use a device that was not made.
        if (HasFatalFailure()) return;
        target = make_target(1);
        vertex_module = module(colored_vert, sizeof(colored_vert), testing::colored_vert_dxbc,
                               ShaderStages::vertex);
        fragment_module = module(colored_frag, sizeof(colored_frag), testing::colored_frag_dxbc,
                                 ShaderStages::fragment);
    }

    Texture make_target(std::uint32_t samples) {
        auto texture =
            device.create_texture({"target",
                                   {size, size, 1},
                                   1,
                                   samples,
                                   TextureDimension::d2,
                                   TextureFormat::rgba8unorm,
                                   TextureUsage::render_attachment | TextureUsage::copy_src,
                                   {}});
        EXPECT_TRUE(texture.ok());
        return texture.ok() ? texture.value() : Texture{};
    }

    // A module of the SPIR-V and, where the build has it, the Direct3D 12 twin of entry point
    // "main".
    ShaderModule module(const std::uint32_t* code, std::size_t bytes,
                        std::span<const unsigned char> dxbc, ShaderStages stage) {
        std::vector<DxbcEntryPoint> twins;
        // An empty span means there is no Direct3D 12 code, and then no twin is passed on; the
        // last test relies on this when it makes its modules for Vulkan alone.
        if (!dxbc.empty()) twins.push_back({stage, "main", std::as_bytes(dxbc)});
        auto made = device.create_shader_module({"test module", {code, bytes / 4}, twins});
        EXPECT_TRUE(made.ok());
        return made.ok() ? made.value() : ShaderModule{};
    }

    // samples has to equal the sample count of the pass the pipeline is used in; a mismatch makes
    // the encoder fail, as PassesAndPipelinesMustAgree checks.
    RenderPipeline colored_pipeline(std::uint32_t samples = 1) {
        RenderPipelineDescriptor d;
        d.label = "colored";
        d.vertex = {vertex_module,
                    "main",
                    {{sizeof(ColoredVertex),
                      VertexStepMode::vertex,
                      {{VertexFormat::float32x2, 0, 0}, {VertexFormat::float32x4, 8, 1}}}}};
        d.multisample.count = samples;
        d.fragment = FragmentState{
            fragment_module, "main", {{TextureFormat::rgba8unorm, {}, ColorWrites::all}}};
        auto pipeline = device.create_render_pipeline(d);
        EXPECT_TRUE(pipeline.ok());
        return pipeline.ok() ? pipeline.value() : RenderPipeline{};
    }

    Buffer vertices(const std::vector<ColoredVertex>& list) {
        auto buffer = device.create_buffer_init({"vertices", bytes_of(list), BufferUsage::vertex});
        EXPECT_TRUE(buffer.ok());
        return buffer.ok() ? buffer.value() : Buffer{};
    }

    // Describes a pass with one colour attachment and no depth attachment; a test that needs
    // depth, or a second colour, adds it to the result.
    RenderPassDescriptor pass_on(const Texture& texture, Color clear,
                                 std::optional<TextureView> resolve = std::nullopt) {
        RenderPassColorAttachment color;
        color.view = texture.create_view().value();
        color.resolve_target = resolve;
        color.clear_value = clear;
        return {"pass", {color}, std::nullopt};
    }

    // Records one pass with `record`, submits it and reads the target back.
    template <typename Record>
    std::vector<std::uint8_t> draw(const RenderPassDescriptor& pass, const Texture& read_from,
                                   Record record) {
        auto encoder = device.create_command_encoder({"draw"});
        {
            RenderPass render = encoder->begin_render_pass(pass);
            record(render);
            render.end();
        }
        auto commands = encoder->finish();
        EXPECT_TRUE(commands.ok());
        if (commands.ok()) queue.submit({commands.value()});
        return read_texture(read_from);
    }

    // Rows are stored from the top without padding, size pixels of 4 bytes each: pixel (3, 2)
    // begins at byte (2 * 16 + 3) * 4 = 140. x and y must be below size, and the image must come
    // from a texture of that size.
    static std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& image,
                                             std::uint32_t x, std::uint32_t y) {
        const std::size_t at = (std::size_t{y} * size + x) * 4;
        return {image[at], image[at + 1], image[at + 2], image[at + 3]};
    }

    Texture target;
    ShaderModule vertex_module, fragment_module;
    const std::array<std::uint8_t, 4> red{255, 0, 0, 255}, blue{0, 0, 255, 255};
};

// A triangle in the top half of clip space (y up) covering its whole width.
const std::vector<ColoredVertex> top_triangle{
    {-3, 0.0f, 1, 0, 0, 1}, {3, 0.0f, 1, 0, 0, 1}, {0, 3.0f, 1, 0, 0, 1}};

// The triangle's base lies on y = 0 and its apex at y = 3. At y = 1 it still reaches 3 * (1 - 1/3)
// = 2 to either side, so it covers the whole upper half of clip space, -1 to 1, with no slanted
// edge in view.
TEST_F(RenderTest, TriangleInTheTopHalfOfClipSpaceFillsTheTopRows) {
    const RenderPipeline pipeline = colored_pipeline();
    const Buffer buffer = vertices(top_triangle);
    const auto image = draw(pass_on(target, {0, 0, 1, 1}), target, [&](RenderPass& pass) {
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, buffer);
        pass.draw(3);
    });
    // Row 7 has its centre at clip y = 1 - 7.5 / 8 = 0.0625 and row 8 at -0.0625, so the colour
    // changes between them. A flipped y axis would turn the result upside down.
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x : {0u, size / 2, size - 1}) {
            EXPECT_EQ(pixel(image, x, y), y < size / 2 ? red : blue) << x << "," << y;
        }
    }
}

TEST_F(RenderTest, ObjectsDroppedAfterSubmitLiveUntilTheGpuIsDone) {
    {
        auto encoder = device.create_command_encoder({"dropped"});
        RenderPipeline pipeline = colored_pipeline();
        Buffer buffer = vertices(top_triangle);
        {
            RenderPass render = encoder->begin_render_pass(pass_on(target, {0, 0, 1, 1}));
            render.set_pipeline(pipeline);
            render.set_vertex_buffer(0, buffer);
            render.draw(3);
        }
        auto commands = encoder->finish();
        ASSERT_TRUE(commands.ok());
        // Nothing waits between this submit and the end of the scope, so the layer itself has to
        // keep the pipeline and the buffer alive for the commands.
        queue.submit({commands.value()});
    }  // pipeline, buffer, encoder and commands go here, before the GPU has run them
    const auto image = read_texture(target);
    EXPECT_EQ(pixel(image, 0, 0), red);
    EXPECT_EQ(pixel(image, 0, size - 1), blue);
}

TEST_F(RenderTest, IndicesBeyondTheVerticesStayInsideTheBuffers) {
    // Robust buffer access: an index far past the three vertices reads no other memory; the
    // triangle using it is drawn from zero or in-buffer values and nothing else is disturbed.
    const RenderPipeline pipeline = colored_pipeline();
    const Buffer buffer = vertices(top_triangle);
    // The first three indices draw the normal triangle; the second triangle shares two corners
    // with it and takes its third from vertex 1000000. If that reads as position (0, 0), the
    // triangle (-3, 0), (3, 0), (0, 0) has no area. The number does not fit 16 bits, hence the
    // uint32 format.
    const std::array<std::uint32_t, 6> indices{0, 1, 2, 0, 1, 1000000};
    auto index_buffer =
        device.create_buffer_init({"indices", bytes_of(indices), BufferUsage::index});
    ASSERT_TRUE(index_buffer.ok());
    const auto image = draw(pass_on(target, {0, 0, 1, 1}), target, [&](RenderPass& pass) {
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, buffer);
        pass.set_index_buffer(index_buffer.value(), IndexFormat::uint32);
        pass.draw_indexed(6);
    });
    EXPECT_EQ(pixel(image, size / 2, 2), red);
    EXPECT_EQ(pixel(image, size / 2, size - 2), blue);
}

TEST_F(RenderTest, ViewportAndScissorUseRowsFromTheTop) {
    const RenderPipeline pipeline = colored_pipeline();
    // At clip height y this triangle reaches (3 - y) / 2 to either side: 2 at the bottom and 1 at
    // the top, just enough to cover the viewport, so the viewport and scissor alone decide where
    // red appears.
    const Buffer buffer = vertices(
        {{-3, -3, 1, 0, 0, 1}, {3, -3, 1, 0, 0, 1}, {0, 3, 1, 0, 0, 1}});  // whole viewport
    const auto image = draw(pass_on(target, {0, 0, 1, 1}), target, [&](RenderPass& pass) {
        pass.set_pipeline(pipeline);
        pass.set_vertex_buffer(0, buffer);
        pass.set_viewport(0, 0, size, size / 2, 0, 1);  // the top half
        pass.set_scissor_rect(4, 2, 8, 12);             // x 4..11, y 2..13
        pass.draw(3);
    });
    for (std::uint32_t y = 0; y < size; ++y) {
        for (std::uint32_t x = 0; x < size; ++x) {
            // Viewport rows 0 to 7 and scissor rows 2 to 13 overlap in rows 2 to 7. A viewport
            // counted from the bottom would put red in rows 8 to 13 instead.
            const bool inside = x >= 4 && x < 12 && y >= 2 && y < size / 2;
            EXPECT_EQ(pixel(image, x, y), inside ? red : blue) << x << "," << y;
        }
    }
}

TEST_F(RenderTest, MultisampledPassResolvesIntoTheTarget) {
    // The pass draws into the four-sample texture and names target as its resolve view; draw reads
    // target, so without the resolve the triangle would be missing from the image.
    const Texture multisampled = make_target(4);
    const RenderPipeline pipeline = colored_pipeline(4);
    const Buffer buffer = vertices(top_triangle);
    const auto image = draw(pass_on(multisampled, {0, 0, 1, 1}, target.create_view().value()),
                            target, [&](RenderPass& pass) {
                                pass.set_pipeline(pipeline);
                                pass.set_vertex_buffer(0, buffer);
                                pass.draw(3);
                            });
    EXPECT_EQ(pixel(image, 3, 2), red);
    EXPECT_EQ(pixel(image, 3, size - 2), blue);
}

TEST_F(RenderTest, DepthAndStencilAttachmentsTakeTheOperationsOfTheirAspects) {
    const struct {
        TextureFormat format;
        bool depth, stencil;
    } formats[] = {
        {TextureFormat::depth24plus, true, false},
        {TextureFormat::depth32float, true, false},
        {TextureFormat::depth16unorm, true, false},
        {TextureFormat::stencil8, false, true},
        {TextureFormat::depth24plus_stencil8, true, true},
    };
    const Buffer buffer = vertices(top_triangle);
    for (const auto& f : formats) {
        RenderPipelineDescriptor d;
        d.label = "with depth";
        d.vertex = {vertex_module,
                    "main",
                    {{sizeof(ColoredVertex),
                      VertexStepMode::vertex,
                      {{VertexFormat::float32x2, 0, 0}, {VertexFormat::float32x4, 8, 1}}}}};
        // Depth passes in all cases and nothing is written to depth or stencil, so the attachment
        // must not change the picture: the expected pixels are those of a pass without one.
        DepthStencilState depth;
        depth.format = f.format;
        depth.depth_write_enabled = false;
        depth.depth_compare = CompareFunction::always;
        depth.stencil_read_mask = 0;
        depth.stencil_write_mask = 0;
        d.depth_stencil = depth;
        d.fragment = FragmentState{
            fragment_module, "main", {{TextureFormat::rgba8unorm, {}, ColorWrites::all}}};
        auto pipeline = device.create_render_pipeline(d);
        ASSERT_TRUE(pipeline.ok()) << to_string(f.format);
        auto depth_texture =
            device.create_texture({"depth",
                                   {size, size, 1},
                                   1,
                                   1,
                                   TextureDimension::d2,
                                   f.format,
                                   TextureUsage::render_attachment | TextureUsage::texture_binding,
                                   {f.format}});
        ASSERT_TRUE(depth_texture.ok()) << to_string(f.format);
        RenderPassDescriptor pass = pass_on(target, {0, 0, 1, 1});
        RenderPassDepthStencilAttachment attachment;
        attachment.view = depth_texture->create_view().value();
        // An aspect that the format lacks keeps its operations unset. Setting them is an error in
        // itself, as the stencil8 case at the end of the test shows.
        if (f.depth) {
            attachment.depth_load_op = LoadOp::clear;
            attachment.depth_store_op = StoreOp::discard;
        }
        if (f.stencil) {
            attachment.stencil_load_op = LoadOp::clear;
            attachment.stencil_store_op = StoreOp::discard;
        }
        pass.depth_stencil_attachment = attachment;
        const auto image = draw(pass, target, [&](RenderPass& render) {
            render.set_pipeline(pipeline.value());
            render.set_vertex_buffer(0, buffer);
            render.draw(3);
        });
        EXPECT_EQ(pixel(image, 1, 1), red) << to_string(f.format);
        EXPECT_EQ(pixel(image, 1, size - 1), blue) << to_string(f.format);
    }
    // Operations for an aspect the format lacks are refused.
    clear_records();
    auto stencil_only = device.create_texture({"stencil",
                                               {size, size, 1},
                                               1,
                                               1,
                                               TextureDimension::d2,
                                               TextureFormat::stencil8,
                                               TextureUsage::render_attachment,
                                               {}});
    ASSERT_TRUE(stencil_only.ok());
    RenderPassDescriptor wrong = pass_on(target, {});
    RenderPassDepthStencilAttachment attachment;
    attachment.view = stencil_only->create_view().value();
    // These two lines are the mistake: stencil8 has no depth. The stencil operations after them
    // are right, so the single record can come from the depth ones alone.
    attachment.depth_load_op = LoadOp::clear;
    attachment.depth_store_op = StoreOp::discard;
    attachment.stencil_load_op = LoadOp::clear;
    attachment.stencil_store_op = StoreOp::discard;
    wrong.depth_stencil_attachment = attachment;
    auto encoder = device.create_command_encoder({"wrong aspects"});
    encoder->begin_render_pass(wrong);
    EXPECT_FALSE(encoder->finish().ok());
    EXPECT_EQ(layer_errors().size(), 1u);
}

TEST_F(RenderTest, DerivedLayoutBindsATextureSamplerAndUniforms) {
    RenderPipelineDescriptor d;
    d.label = "textured";
    d.vertex = {module(textured_vert, sizeof(textured_vert), testing::textured_vert_dxbc,
                       ShaderStages::vertex),
                "main",
                {{16,
                  VertexStepMode::vertex,
                  {{VertexFormat::float32x2, 0, 0}, {VertexFormat::float32x2, 8, 1}}}}};
    d.fragment = FragmentState{module(textured_frag, sizeof(textured_frag),
                                      testing::textured_frag_dxbc, ShaderStages::fragment),
                               "main",
                               {{TextureFormat::rgba8unorm, {}, ColorWrites::all}}};
    auto pipeline = device.create_render_pipeline(d);
    ASSERT_TRUE(pipeline.ok());
    auto layout = pipeline->get_bind_group_layout(0);
    ASSERT_TRUE(layout.ok());
    EXPECT_FALSE(pipeline->get_bind_group_layout(1).ok());

    // A 2 x 1 texture, green then white, sampled with nearest filtering over the whole target.
    auto texture = device.create_texture({"texels",
                                          {2, 1, 1},
                                          1,
                                          1,
                                          TextureDimension::d2,
                                          TextureFormat::rgba8unorm,
                                          TextureUsage::texture_binding | TextureUsage::copy_dst,
                                          {}});
    ASSERT_TRUE(texture.ok());
    const std::vector<std::uint8_t> texels{0, 255, 0, 255, 255, 255, 255, 255};
    ASSERT_TRUE(
        queue.write_texture({texture.value()}, std::as_bytes(std::span(texels)), {}, {2, 1, 1})
            .ok());
    const std::array<float, 4> tint{1, 1, 1, 1};
    auto uniforms = device.create_buffer_init({"tint", bytes_of(tint), BufferUsage::uniform});
    ASSERT_TRUE(uniforms.ok());
    auto sampler = device.create_sampler();
    ASSERT_TRUE(sampler.ok());
    // The entries go in as uniforms, texture view, sampler, for bindings 0, 1 and 2. The refusals
    // at the end rely on that order when they drop the last entry and replace entries[1].
    BindGroupDescriptor group{"group", layout.value(), {}};
    group.entries.push_back({0, uniforms.value()});
    BindGroupEntry view_entry{1};
    view_entry.texture_view = texture->create_view().value();
    group.entries.push_back(view_entry);
    BindGroupEntry sampler_entry{2};
    sampler_entry.sampler = sampler.value();
    group.entries.push_back(sampler_entry);
    auto bind_group = device.create_bind_group(group);
    ASSERT_TRUE(bind_group.ok());

    // Six vertices of four floats: x, y, then the texture coordinate, 16 bytes in all, which is
    // the stride given above. Top left (-1, 1) gets (0, 0) and bottom right (1, -1) gets (1, 1),
    // so v grows downward while clip y grows upward.
    const std::array<float, 24> quad{-1, 1,  0, 0, 1, 1, 1, 0, -1, -1, 0, 1,
                                     -1, -1, 0, 1, 1, 1, 1, 0, 1,  -1, 1, 1};
    auto buffer = device.create_buffer_init({"quad", bytes_of(quad), BufferUsage::vertex});
    ASSERT_TRUE(buffer.ok());
    const auto image = draw(pass_on(target, {0, 0, 0, 1}), target, [&](RenderPass& pass) {
        pass.set_bind_group(0, bind_group.value());
        pass.set_pipeline(pipeline.value());
        pass.set_vertex_buffer(0, buffer.value());
        pass.draw(6);
    });
    const std::array<std::uint8_t, 4> green{0, 255, 0, 255}, white{255, 255, 255, 255};
    // Column 1 samples u = 1.5 / 16 = 0.09, inside the green texel, and column 14 samples 14.5 /
    // 16 = 0.91, inside the white one. Two rows are checked for green because the texture has no
    // change along y.
    EXPECT_EQ(pixel(image, 1, 0), green);
    EXPECT_EQ(pixel(image, 1, size - 1), green);
    EXPECT_EQ(pixel(image, size - 2, size / 2), white);

    // A bind group missing an entry, or with the wrong kind of resource, is refused.
    clear_records();
    BindGroupDescriptor short_group = group;
    short_group.entries.pop_back();
    EXPECT_FALSE(device.create_bind_group(short_group).ok());
    BindGroupDescriptor wrong = group;
    wrong.entries[1] = BindGroupEntry{1, uniforms.value()};
    EXPECT_FALSE(device.create_bind_group(wrong).ok());
    EXPECT_EQ(layer_errors().size(), 2u);
}

TEST_F(RenderTest, InvalidDrawsAreLoggedAndNeverReachTheDriver) {
    const RenderPipeline pipeline = colored_pipeline();
    const Buffer buffer = vertices(top_triangle);
    const std::array<std::uint32_t, 3> indices{0, 1, 2};
    auto index_buffer =
        device.create_buffer_init({"indices", bytes_of(indices), BufferUsage::index});
    ASSERT_TRUE(index_buffer.ok());

    // A case makes one mistake, because the loop expects exactly one record. The numbers sit close
    // to the limits: a vertex range of 72 bytes from offset 8 ends at 80 in a buffer of 72, a
    // scissor from 8 with width 9 ends at 17 in a target of 16, and a viewport 17 wide is one too
    // wide.
    const struct {
        const char* what;
        std::function<void(RenderPass&)> record;
    } cases[] = {
        {"draw without a pipeline", [&](RenderPass& p) { p.draw(3); }},
        {"draw without a vertex buffer",
         [&](RenderPass& p) {
             p.set_pipeline(pipeline);
             p.draw(3);
         }},
        {"more vertices than the buffer holds",
         [&](RenderPass& p) {
             p.set_pipeline(pipeline);
             p.set_vertex_buffer(0, buffer);
             p.draw(4);
         }},
        {"indices beyond the index buffer",
         [&](RenderPass& p) {
             p.set_pipeline(pipeline);
             p.set_vertex_buffer(0, buffer);
             p.set_index_buffer(index_buffer.value(), IndexFormat::uint32);
             // Three indices starting from index 1 are entries 1 to 3, but the buffer holds
             // entries 0 to 2.
             p.draw_indexed(3, 1, 1);
         }},
        {"vertex range outside the buffer",
         [&](RenderPass& p) { p.set_vertex_buffer(0, buffer, 8, buffer.size()); }},
        {"index buffer without the index usage",
         [&](RenderPass& p) { p.set_index_buffer(buffer, IndexFormat::uint32); }},
        {"scissor outside the target", [&](RenderPass& p) { p.set_scissor_rect(8, 8, 9, 1); }},
        {"viewport outside the target",
         [&](RenderPass& p) { p.set_viewport(0, 0, size + 1, 1, 0, 1); }},
        {"empty viewport", [&](RenderPass& p) { p.set_viewport(0, 0, 0, 4, 0, 1); }},
    };
    for (const auto& c : cases) {
        clear_records();
        auto encoder = device.create_command_encoder({c.what});
        {
            RenderPass pass = encoder->begin_render_pass(pass_on(target, {0, 0, 1, 1}));
            c.record(pass);
        }
        EXPECT_FALSE(encoder->finish().ok()) << c.what;
        // One mistake gives one record: finish fails because of the earlier refusal without
        // logging it again. The fixture's TearDown adds the other half, that the driver reported
        // no error.
        EXPECT_EQ(layer_errors().size(), 1u) << c.what;
    }
}

TEST_F(RenderTest, FinishingWithAPassOpenIsRefusedBeforeTheDriver) {
    clear_records();
    auto encoder = device.create_command_encoder({"pass open"});
    RenderPass pass = encoder->begin_render_pass(pass_on(target, {0, 0, 1, 1}));
    const auto finished = encoder->finish();
    ASSERT_FALSE(finished.ok());
    EXPECT_EQ(finished.error().kind, ErrorKind::validation);
    EXPECT_EQ(layer_errors().size(), 1u);
    // The pass still ends cleanly; the driver saw nothing amiss (checked on tear-down).
    pass.end();
    // Ending the pass afterwards does not revive the encoder; a second finish fails too.
    EXPECT_FALSE(encoder->finish().ok());
}

TEST_F(RenderTest, PassesAndPipelinesMustAgree) {
    clear_records();
    // A pipeline drawing one sample cannot draw into a multisampled pass.
    const RenderPipeline pipeline = colored_pipeline(1);
    const Texture multisampled = make_target(4);
    auto encoder = device.create_command_encoder({"mismatch"});
    {
        RenderPass pass =
            encoder->begin_render_pass(pass_on(multisampled, {}, target.create_view().value()));
        // Setting the pipeline is enough to fail the encoder; no draw is recorded. The pass itself
        // is valid, with a four-sample view resolved into a one-sample target.
        pass.set_pipeline(pipeline);
    }
    EXPECT_FALSE(encoder->finish().ok());

    // Attachments of different sizes, or without the render usage, are refused.
    auto other = device.create_texture({"other",
                                        {size / 2, size, 1},
                                        1,
                                        1,
                                        TextureDimension::d2,
                                        TextureFormat::rgba8unorm,
                                        TextureUsage::render_attachment,
                                        {}});
    ASSERT_TRUE(other.ok());
    RenderPassDescriptor two = pass_on(target, {});
    two.color_attachments.push_back(pass_on(other.value(), {}).color_attachments.front());
    auto second = device.create_command_encoder({"sizes"});
    second->begin_render_pass(two);
    EXPECT_FALSE(second->finish().ok());
    auto sampled_only = device.create_texture({"sampled",
                                               {size, size, 1},
                                               1,
                                               1,
                                               TextureDimension::d2,
                                               TextureFormat::rgba8unorm,
                                               TextureUsage::texture_binding,
                                               {}});
    ASSERT_TRUE(sampled_only.ok());
    auto third = device.create_command_encoder({"usage"});
    third->begin_render_pass(pass_on(sampled_only.value(), {}));
    EXPECT_FALSE(third->finish().ok());
}

}  // namespace
}  // namespace kavrel::gpu

namespace kavrel::gpu {
namespace {

// One scene drawn by Direct3D 12 and by Vulkan in the same run: a triangle of three colours
// blended over a clear colour, its colours interpolated across the target.
TEST_F(RenderTest, BothBackEndsDrawTheSameScene) {
    if (backends != Backends::dx12) GTEST_SKIP() << "compares Direct3D 12 with Vulkan";
    const std::vector<ColoredVertex> scene{
        {-1, -1, 1, 0, 0, 0.5f}, {1, -0.5f, 0, 1, 0, 1}, {-0.25f, 1, 0, 0, 1, 0.75f}};
    // Captures by reference, so it uses whatever device, target and modules the fixture holds when
    // it is called: Direct3D 12 in the first call and, once those members are replaced, Vulkan in
    // the second.
    const auto draw_scene = [&] {
        RenderPipelineDescriptor d;
        d.label = "blended";
        d.vertex = {vertex_module,
                    "main",
                    {{sizeof(ColoredVertex),
                      VertexStepMode::vertex,
                      {{VertexFormat::float32x2, 0, 0}, {VertexFormat::float32x4, 8, 1}}}}};
        // Colour is source * alpha + target * (1 - alpha). Alpha takes the source with factor one,
        // so over the opaque clear colour it stays at one: 0.5 + 1 * (1 - 0.5) = 1.
        BlendState blend{{BlendFactor::src_alpha, BlendFactor::one_minus_src_alpha},
                         {BlendFactor::one, BlendFactor::one_minus_src_alpha}};
        d.fragment = FragmentState{fragment_module, "main", {{TextureFormat::rgba8unorm, blend}}};
        auto pipeline = device.create_render_pipeline(d);
        EXPECT_TRUE(pipeline.ok());
        const Buffer buffer = vertices(scene);
        return draw(pass_on(target, {0.2, 0.4, 0.6, 1}), target, [&](RenderPass& pass) {
            pass.set_pipeline(pipeline.value());
            pass.set_vertex_buffer(0, buffer);
            pass.draw(3);
        });
    };
    const auto dx12_image = draw_scene();

    // The old device is about to be dropped, and TearDown will wait on the new one alone, so its
    // work has to be finished here.
    device.wait_idle();
    auto made = Instance::create({Backends::vulkan, InstanceFlags::release, {}, {}, {}});
    ASSERT_TRUE(made.ok());
    auto adapters = made->enumerate_adapters(Backends::vulkan);
    ASSERT_FALSE(adapters.empty());
    instance = made.value();
    adapter = adapters.front();
    auto pair = adapter.request_device({"vulkan device", Features::none, Limits::defaults(), {}});
    ASSERT_TRUE(pair.ok());
    device = pair->device;
    queue = pair->queue;
    // The texture and modules made in SetUp belong to the Direct3D 12 device and cannot be used
    // with the new one. The modules get an empty span, as Vulkan needs just the SPIR-V.
    target = make_target(1);
    vertex_module = module(colored_vert, sizeof(colored_vert), {}, ShaderStages::vertex);
    fragment_module = module(colored_frag, sizeof(colored_frag), {}, ShaderStages::fragment);
    const auto vulkan_image = draw_scene();

    ASSERT_EQ(dx12_image.size(), vulkan_image.size());
    int drawn = 0;  // pixels the triangle changed, so that two empty targets do not agree
    for (std::size_t i = 0; i < dx12_image.size(); ++i) {
        // Drivers may round a blended or interpolated value differently, so a byte may be off by
        // one.
        EXPECT_LE(std::abs(int{dx12_image[i]} - int{vulkan_image[i]}), 1) << "byte " << i;
    }
    // Looks at the red byte of each pixel. The clear value 0.2 is stored as 0.2 * 255 = 51, so
    // another value means the triangle was drawn there; a blended red that happens to be 51 is
    // left out, and the count is a lower bound.
    for (std::size_t i = 0; i < dx12_image.size(); i += 4) drawn += dx12_image[i] != 51 ? 1 : 0;
    EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace kavrel::gpu
