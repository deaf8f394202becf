/*
 * Walks ImGui's draw lists in order and turns each drawable command into a mesh of its own with a
 * clip rectangle. Commands in one list share its vertex buffer, so a mesh copies just the span of
 * vertices its indices reach and renumbers the indices to match. Output order is draw order, which
 * later meshes rely on to cover earlier ones.
 */
#include "draw_data_conversion.hpp"

#include <algorithm>
#include <optional>
#include <span>

#include "premultiplied_color.hpp"
#include "texture_ids.hpp"

namespace kavrel::shell {
namespace {

painter::Vertex to_vertex(const ImDrawVert& v, const ImVec2& origin) {
    // IM_COL32 packs red into the lowest byte.
    auto channel = [&](int shift) { return static_cast<std::uint8_t>(v.col >> shift & 0xFF); };
    return {{v.pos.x - origin.x, v.pos.y - origin.y},
            {v.uv.x, v.uv.y},
            premultiplied(channel(IM_COL32_R_SHIFT), channel(IM_COL32_G_SHIFT),
                          channel(IM_COL32_B_SHIFT), channel(IM_COL32_A_SHIFT))};
}

std::optional<painter::Mesh> to_mesh(const ImDrawList& list, const ImDrawCmd& cmd,
                                     const ImVec2& origin) {
    const auto index_end = static_cast<std::size_t>(cmd.IdxOffset) + cmd.ElemCount;
    // Has to come before the span below is made and read.
    if (index_end > static_cast<std::size_t>(list.IdxBuffer.Size)) return std::nullopt;
    std::span<const ImDrawIdx> indices(list.IdxBuffer.Data + cmd.IdxOffset, cmd.ElemCount);
    // minmax needs a non-empty range; the caller has already skipped commands without elements.
    const auto [lowest, highest] = std::ranges::minmax(indices);
    // With VtxOffset 100 and indices 4, 5, 7, first is 104 and last is 107: four vertices are
    // copied and the indices become 0, 1, 3. Vertex 106 is copied too, though no index uses it.
    const std::size_t first = static_cast<std::size_t>(cmd.VtxOffset) + lowest;
    const std::size_t last = static_cast<std::size_t>(cmd.VtxOffset) + highest;
    // Checking the highest index is enough, as the others lie below it.
    if (last >= static_cast<std::size_t>(list.VtxBuffer.Size)) return std::nullopt;

    painter::Mesh mesh;
    mesh.texture_id = to_painter_texture_id(cmd.TextureId);
    mesh.indices.reserve(indices.size());
    for (ImDrawIdx index : indices) mesh.indices.push_back(index - lowest);
    mesh.vertices.reserve(last - first + 1);
    for (std::size_t i = first; i <= last; ++i) {
        mesh.vertices.push_back(to_vertex(list.VtxBuffer.Data[i], origin));
    }
    return mesh;
}

}  // namespace

std::vector<painter::ClippedPrimitive> to_clipped_primitives(const ImDrawData& draw_data) {
    std::vector<painter::ClippedPrimitive> primitives;
    const ImVec2 origin = draw_data.DisplayPos;
    for (int l = 0; l < draw_data.CmdListsCount; ++l) {
        const ImDrawList& list = *draw_data.CmdLists[l];
        for (const ImDrawCmd& cmd : list.CmdBuffer) {
            // Callbacks are the toolkit's own hooks (render-state resets); the painter has none.
            if (cmd.UserCallback != nullptr || cmd.ElemCount == 0) continue;
            const ImVec4& clip = cmd.ClipRect;
            // Tested before the origin is taken off, which shifts both edges alike and cannot
            // change the result.
            if (clip.z <= clip.x || clip.w <= clip.y) continue;
            // A command whose indices run past its list's buffers is dropped, not read past.
            auto mesh = to_mesh(list, cmd, origin);
            if (!mesh) continue;
            primitives.push_back(
                {{{clip.x - origin.x, clip.y - origin.y}, {clip.z - origin.x, clip.w - origin.y}},
                 std::move(*mesh)});
        }
    }
    return primitives;
}

}  // namespace kavrel::shell
