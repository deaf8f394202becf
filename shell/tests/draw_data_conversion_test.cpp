/*
 * Checks what to_clipped_primitives() makes of ImGui draw data, using small draw lists built by
 * hand. DrawList fills the vertex, index and command buffers, draw_data() wraps pointers to such
 * lists, and the tests read the meshes, clip rectangles and texture ids that come back. Each
 * vertex carries its own index as its x position, so a mesh shows which source vertices it took.
 */
#include "draw_data_conversion.hpp"

#include <gtest/gtest.h>

#include "texture_ids.hpp"

namespace kavrel::shell {
namespace {

using painter::TextureId;

// The parts of an ImDrawCmd that the tests vary; offsets and count are in elements, not bytes.
struct Command {
    ImVec4 clip;
    unsigned vertex_offset;
    unsigned index_offset;
    unsigned count;
    ImTextureID texture;
};

// One draw list with `vertices` vertices whose x is their index, and the given commands.
struct DrawList {
    // Needs no shared data or ImGui context, because the buffers are filled directly and no
    // drawing method is called.
    ImDrawList list{nullptr};
    DrawList(int vertices, std::vector<ImDrawIdx> indices, std::vector<Command> commands) {
        for (int i = 0; i < vertices; ++i) {
            list.VtxBuffer.push_back(
                {{float(i), 10.0f}, {0.5f, 0.25f}, IM_COL32(200, 100, 50, 128)});
        }
        for (ImDrawIdx index : indices) list.IdxBuffer.push_back(index);
        for (const Command& c : commands) {
            ImDrawCmd cmd;
            cmd.ClipRect = c.clip;
            cmd.VtxOffset = c.vertex_offset;
            cmd.IdxOffset = c.index_offset;
            cmd.ElemCount = c.count;
            cmd.TextureId = c.texture;
            list.CmdBuffer.push_back(cmd);
        }
    }
};

// The result points into `lists`, so the vector and the draw lists must outlive it and the vector
// must not grow meanwhile. The non-const reference keeps a temporary from being passed.
ImDrawData draw_data(std::vector<ImDrawList*>& lists, ImVec2 origin = {0, 0}) {
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists.data();
    data.CmdListsCount = static_cast<int>(lists.size());
    data.DisplayPos = origin;
    return data;
}

// Gives the source index of each mesh vertex, in mesh order, as long as the display origin is at x
// = 0.
std::vector<float> xs(const painter::Mesh& mesh) {
    std::vector<float> out;
    for (const auto& v : mesh.vertices) out.push_back(v.pos.x);
    return out;
}

TEST(DrawDataConversion, AppliesVertexAndIndexOffsetsPerCommand) {
    const ImVec4 clip{0, 0, 100, 100};
    // Second command: indices 4..6 from vertex offset 2, so vertices 6..8.
    DrawList dl(10, {0, 1, 2, 2, 1, 3, 4, 5, 6}, {{clip, 0, 0, 6, 0}, {clip, 2, 6, 3, 0}});
    std::vector<ImDrawList*> lists{&dl.list};
    auto primitives = to_clipped_primitives(draw_data(lists));
    ASSERT_EQ(primitives.size(), 2u);
    const auto& first = std::get<painter::Mesh>(primitives[0].primitive);
    // Six indices share four vertices: 1 and 2 are used twice but copied once, and the list's
    // vertices 4 to 9 stay out of this mesh.
    EXPECT_EQ(first.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3}));
    EXPECT_EQ(xs(first), (std::vector<float>{0, 1, 2, 3}));
    const auto& second = std::get<painter::Mesh>(primitives[1].primitive);
    // Indices count from the mesh's own first vertex, so source vertices 6, 7 and 8 become 0, 1
    // and 2.
    EXPECT_EQ(second.indices, (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_EQ(xs(second), (std::vector<float>{6, 7, 8}));
}

TEST(DrawDataConversion, IndicesBeyondSixteenBitsStayWhole) {
    // More than 65'536 vertices, so an index cut to 16 bits would show: 69'997 would turn into
    // 4'461. The list below compiles only when ImDrawIdx is wider than 16 bits.
    const int count = 70'000;
    DrawList dl(count, {69'997, 69'998, 69'999}, {{{0, 0, 1, 1}, 0, 0, 3, 0}});
    std::vector<ImDrawList*> lists{&dl.list};
    auto primitives = to_clipped_primitives(draw_data(lists));
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(xs(std::get<painter::Mesh>(primitives[0].primitive)),
              (std::vector<float>{69'997, 69'998, 69'999}));
}

TEST(DrawDataConversion, ClipRectanglesAndPositionsAreRelativeToTheDisplayOrigin) {
    DrawList dl(3, {0, 1, 2}, {{{15, 25, 115, 225}, 0, 0, 3, 0}});
    std::vector<ImDrawList*> lists{&dl.list};
    auto primitives = to_clipped_primitives(draw_data(lists, {5, 5}));
    ASSERT_EQ(primitives.size(), 1u);
    // The origin (5, 5) comes off both corners: 15 - 5 = 10 and 25 - 5 = 20, 115 - 5 = 110 and 225
    // - 5 = 220.
    const auto& rect = primitives[0].clip_rect;
    EXPECT_EQ((std::array{rect.min.x, rect.min.y, rect.max.x, rect.max.y}),
              (std::array{10.0f, 20.0f, 110.0f, 220.0f}));
    // Vertex 1 starts at (1, 10) and moves to (-4, 5); texture coordinates do not shift with the
    // origin.
    const auto& vertex = std::get<painter::Mesh>(primitives[0].primitive).vertices[1];
    EXPECT_EQ(vertex.pos.x, -4.0f);
    EXPECT_EQ(vertex.pos.y, 5.0f);
    EXPECT_EQ(vertex.uv.x, 0.5f);
    EXPECT_EQ(vertex.uv.y, 0.25f);
}

TEST(DrawDataConversion, VertexColoursGetAlphaMultipliedIn) {
    DrawList dl(3, {0, 1, 2}, {{{0, 0, 1, 1}, 0, 0, 3, 0}});
    std::vector<ImDrawList*> lists{&dl.list};
    auto primitives = to_clipped_primitives(draw_data(lists));
    ASSERT_EQ(primitives.size(), 1u);
    // The source colour is 200, 100, 50 with alpha 128: 200 × 128 / 255 = 100.4, which gives 100,
    // and likewise 50 and 25. Alpha itself is unchanged.
    EXPECT_EQ(std::get<painter::Mesh>(primitives[0].primitive).vertices[0].color,
              (painter::Color32{100, 50, 25, 128}));
}

TEST(DrawDataConversion, TextureIdsMapBothWays) {
    const TextureId ids[] = {{TextureId::Kind::managed, 0},
                             {TextureId::Kind::managed, 7},
                             {TextureId::Kind::user, 0},
                             {TextureId::Kind::user, 123456789}};
    // Managed 7 travels as 14 and user 0 as 1, so equal numbers of different kinds stay apart.
    for (const TextureId& id : ids) {
        EXPECT_EQ(to_painter_texture_id(to_imgui_texture_id(id)), id) << debug_text(id);
    }
    DrawList dl(3, {0, 1, 2}, {{{0, 0, 1, 1}, 0, 0, 3, to_imgui_texture_id(ids[3])}});
    std::vector<ImDrawList*> lists{&dl.list};
    auto primitives = to_clipped_primitives(draw_data(lists));
    ASSERT_EQ(primitives.size(), 1u);
    EXPECT_EQ(std::get<painter::Mesh>(primitives[0].primitive).texture_id, ids[3]);
}

TEST(DrawDataConversion, LeavesOutCommandsThatDrawNothing) {
    struct Case {
        const char* name;
        Command command;
        bool callback = false;
    };
    // Each case breaks one condition of a command that would otherwise draw the triangle 0, 1, 2.
    // Index offset 2 plus 3 elements needs five indices where there are three, and vertex offset 2
    // turns the indices into 2, 3 and 4 where the last vertex is 2. The callback case has a valid
    // range and clip, so the callback alone must keep it out.
    const Case cases[] = {
        {"no elements", {{0, 0, 10, 10}, 0, 0, 0, 0}},
        {"empty clip width", {{10, 0, 10, 10}, 0, 0, 3, 0}},
        {"inverted clip height", {{0, 10, 10, 5}, 0, 0, 3, 0}},
        {"indices past the index buffer", {{0, 0, 10, 10}, 0, 2, 3, 0}},
        {"vertex offset past the vertex buffer", {{0, 0, 10, 10}, 2, 0, 3, 0}},
        {"callback", {{0, 0, 10, 10}, 0, 0, 3, 0}, true},
    };
    for (const Case& c : cases) {
        DrawList dl(3, {0, 1, 2}, {c.command});
        if (c.callback)
            dl.list.CmdBuffer[0].UserCallback = [](const ImDrawList*, const ImDrawCmd*) {};
        std::vector<ImDrawList*> lists{&dl.list};
        EXPECT_TRUE(to_clipped_primitives(draw_data(lists)).empty()) << c.name;
    }
}

TEST(DrawDataConversion, KeepsListAndCommandOrder) {
    // ImGui ids 2, 4 and 6 are the managed textures 1, 2 and 3, so the texture number tells each
    // primitive's place.
    DrawList a(3, {0, 1, 2}, {{{0, 0, 1, 1}, 0, 0, 3, 2}, {{0, 0, 1, 1}, 0, 0, 3, 4}});
    DrawList b(3, {0, 1, 2}, {{{0, 0, 1, 1}, 0, 0, 3, 6}});
    std::vector<ImDrawList*> lists{&a.list, &b.list};
    auto primitives = to_clipped_primitives(draw_data(lists));
    ASSERT_EQ(primitives.size(), 3u);
    for (std::uint64_t i = 0; i < 3; ++i) {
        EXPECT_EQ(std::get<painter::Mesh>(primitives[i].primitive).texture_id.number, i + 1);
    }
}

}  // namespace
}  // namespace kavrel::shell
