#pragma once
// The benchmarks' frame: about 5,000 vertices in 25 meshes over 3 textures, laid out like lines
// of text in the setup window's 620 × 440 points at one pixel per point.

#include <cstdint>
#include <vector>

#include "painter/toolkit_output.hpp"

namespace kavrel::painter::bench {

inline constexpr std::uint32_t frame_width = 620;
inline constexpr std::uint32_t frame_height = 440;

// Three half-transparent white textures of 512, 128 and 32 pixels a side; mesh texture ids
// number them from 0.
inline std::vector<ColorImage> frame_textures() {
    std::vector<ColorImage> images;
    for (std::size_t side = 512; images.size() < 3; side /= 4) {
        images.push_back({side, side, std::vector<Color32>(side * side, {255, 255, 255, 128})});
    }
    return images;
}

// Glyph-sized quads in lines of text over the window, cycling through the textures.
inline std::vector<ClippedPrimitive> frame_primitives(const std::vector<TextureId>& textures) {
    std::vector<ClippedPrimitive> primitives;
    constexpr int meshes = 25;
    constexpr int quads_per_mesh = 50;  // 25 × 50 × 4 = 5,000 vertices
    for (int m = 0; m < meshes; ++m) {
        Mesh mesh;
        mesh.texture_id = textures[m % textures.size()];
        for (int q = 0; q < quads_per_mesh; ++q) {
            const float x = float(10 + q * 8 + (m % 2) * 200), y = float(10 + (m / 2) * 16);
            const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
            const Color32 c{200, 200, 220, 255};
            mesh.vertices.push_back({{x, y}, {0, 0}, c});
            mesh.vertices.push_back({{x + 7, y}, {1, 0}, c});
            mesh.vertices.push_back({{x + 7, y + 13}, {1, 1}, c});
            mesh.vertices.push_back({{x, y + 13}, {0, 1}, c});
            for (std::uint32_t i : {0u, 1u, 2u, 0u, 2u, 3u}) mesh.indices.push_back(base + i);
        }
        primitives.push_back(
            {{{0, 0}, {float(frame_width), float(frame_height)}}, std::move(mesh)});
    }
    return primitives;
}

}  // namespace kavrel::painter::bench
