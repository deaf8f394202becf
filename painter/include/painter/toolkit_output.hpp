#pragma once
// What the GUI toolkit hands the painter each frame: clipped triangle meshes (or paint callbacks)
// and texture changes. Plain values; the window shell fills them from the toolkit's own output.
//
// Positions and rectangles are in points (pixels divided by pixels per point), origin top-left,
// y down. Colours are sRGB-encoded with premultiplied alpha.

#include <any>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kavrel::painter {

// ---- Geometry --------------------------------------------------------------------------------

struct Pos2 {
    float x = 0;
    float y = 0;
};

// Axis-aligned rectangle from min (inclusive) to max.
struct Rect {
    Pos2 min;
    Pos2 max;
};

// 8-bit RGBA, in this order in memory.
struct Color32 {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;
    friend bool operator==(const Color32&, const Color32&) = default;
};

// ---- Textures --------------------------------------------------------------------------------

// A texture the toolkit numbers itself (managed) or one the renderer numbers for a host (user).
struct TextureId {
    enum class Kind : std::uint8_t { managed, user };
    Kind kind = Kind::managed;
    std::uint64_t number = 0;
    friend bool operator==(const TextureId&, const TextureId&) = default;
};

// The id's debug form: "Managed(3)" or "User(0)".
std::string debug_text(const TextureId& id);

enum class TextureFilter : std::uint8_t { nearest, linear };
enum class TextureWrapMode : std::uint8_t { clamp_to_edge, repeat, mirrored_repeat };
enum class MipmapMode : std::uint8_t { none, nearest, linear };

// How a texture is sampled; the whole value keys the renderer's sampler cache.
struct TextureOptions {
    TextureFilter magnification = TextureFilter::linear;
    TextureFilter minification = TextureFilter::linear;
    TextureWrapMode wrap_mode = TextureWrapMode::clamp_to_edge;
    MipmapMode mipmap_mode = MipmapMode::none;
    friend bool operator==(const TextureOptions&, const TextureOptions&) = default;
};

// Width × height RGBA pixels, rows from the top.
struct ColorImage {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<Color32> pixels;
};

// A change of one texture: the whole image, or with pos the rectangle at (x, y) of it.
struct ImageDelta {
    ColorImage image;
    TextureOptions options;
    std::optional<std::array<std::size_t, 2>> pos;
};

// ---- Primitives ------------------------------------------------------------------------------

// One mesh vertex, laid out as the GPU reads it (20 bytes).
struct Vertex {
    Pos2 pos;
    Pos2 uv;
    Color32 color;
};
static_assert(sizeof(Vertex) == 20);

// Triangles; indices count from the mesh's own first vertex.
struct Mesh {
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
    TextureId texture_id;
};

// Custom drawing in a rectangle; the painter draws only callbacks whose value is its Callback.
struct PaintCallback {
    Rect rect;
    std::shared_ptr<const std::any> callback;
};

// A mesh or a paint callback, clipped to clip_rect.
struct ClippedPrimitive {
    Rect clip_rect;
    std::variant<Mesh, PaintCallback> primitive;
};

}  // namespace kavrel::painter

template <>
struct std::hash<kavrel::painter::TextureId> {
    std::size_t operator()(const kavrel::painter::TextureId& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.number * 2 + static_cast<std::uint64_t>(id.kind));
    }
};

template <>
struct std::hash<kavrel::painter::TextureOptions> {
    std::size_t operator()(const kavrel::painter::TextureOptions& o) const noexcept {
        return static_cast<std::size_t>(o.magnification) |
               static_cast<std::size_t>(o.minification) << 2 |
               static_cast<std::size_t>(o.wrap_mode) << 4 |
               static_cast<std::size_t>(o.mipmap_mode) << 6;
    }
};
