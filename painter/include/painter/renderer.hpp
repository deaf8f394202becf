#pragma once
// The mesh renderer: one pipeline that draws every triangle mesh of the GUI toolkit, with the
// toolkit's textures and the frame's vertex and index buffers.
//
// Each frame, in this order (all on one thread; the caller holds its own lock):
//   1. update_texture / free_texture for the frame's texture changes;
//   2. update_buffers with the frame's clipped primitives (submit what it returns);
//   3. render inside the frame's render pass, with the same primitives.
// A renderer lives as long as its device; everything it holds goes with it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "gpu/gpu.hpp"
#include "painter/paint_callback.hpp"
#include "painter/screen_geometry.hpp"
#include "painter/toolkit_output.hpp"

namespace kavrel::painter {

// ---- Options and shader data ----------------------------------------------------------------

struct RendererOptions {
    std::optional<gpu::TextureFormat> depth_format;  // present: the pipeline has a depth state
    std::uint32_t msaa_samples = 0;                  // 0 counts as 1
    bool dithering = false;                          // add noise before the colour is written
    bool predictable_texture_filtering = false;      // the shader filters with texel loads
};

// The uniform block of bind group 0 (16 bytes).
struct Locals {
    std::array<float, 2> screen_size{};  // in points
    std::uint32_t dithering = 0;
    std::uint32_t predictable_texture_filtering = 0;
    // Sizes compare as floats, so NaN never equals itself.
    friend bool operator==(const Locals&, const Locals&) = default;
};
static_assert(sizeof(Locals) == 16);

// Texture-flags word of bind group 1: bit 0 nearest magnification, bits 1 and up the wrap mode.
inline constexpr std::uint32_t TEX_FLAG_NEAREST = 1;
inline constexpr std::uint32_t WRAP_MODE_CLAMP_TO_EDGE = 0;
inline constexpr std::uint32_t WRAP_MODE_REPEAT = 1;
inline constexpr std::uint32_t WRAP_MODE_MIRRORED_REPEAT = 2;

// The flags value (0 to 5) for a magnification filter and a wrap mode.
std::uint32_t texture_flags(TextureFilter magnification, TextureWrapMode wrap_mode);

inline constexpr std::uint64_t vertex_size = 20;
inline constexpr std::uint64_t index_size = 4;
inline constexpr std::uint64_t initial_vertex_capacity = 1024 * vertex_size;
inline constexpr std::uint64_t initial_index_capacity = 3072 * index_size;

// ---- Renderer state -------------------------------------------------------------------------

// A byte range [start, end) of a mesh buffer.
struct ByteRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const ByteRange&, const ByteRange&) = default;
};

// A growable GPU buffer and the range of each mesh of the frame last uploaded.
struct MeshBuffer {
    gpu::Buffer buffer;
    std::vector<ByteRange> ranges;
    std::uint64_t capacity = 0;
};

// The capacity a mesh buffer needs for `required` bytes: unchanged when it fits, else the larger
// of twice the capacity and the need.
std::uint64_t grown_capacity(std::uint64_t capacity, std::uint64_t required);

struct TextureEntry {
    std::optional<gpu::Texture> texture;    // absent for a user texture
    gpu::BindGroup bind_group;              // view, sampler, flags
    std::optional<TextureOptions> options;  // absent for a user texture
};

class Renderer {
  public:
    // ---- Textures ----

    // Sets a whole texture, or with delta.pos a rectangle of an existing one.
    void update_texture(const gpu::Device& device, gpu::Queue& queue, const TextureId& id,
                        const ImageDelta& delta);
    // Drops a texture and destroys its GPU texture at once; an unknown id changes nothing.
    void free_texture(const TextureId& id);

    // ---- Frame ----

    // Uploads the uniform block (when it changed), the frame's vertices and indices, and
    // prepares paint callbacks; returns their command buffers for the caller to submit.
    std::vector<gpu::CommandBuffer> update_buffers(const gpu::Device& device, gpu::Queue& queue,
                                                   gpu::CommandEncoder& encoder,
                                                   std::span<const ClippedPrimitive> primitives,
                                                   const ScreenGeometry& screen);
    // Records the frame's draws into the pass; the primitives must be those of update_buffers.
    void render(gpu::RenderPass& pass, std::span<const ClippedPrimitive> primitives,
                const ScreenGeometry& screen) const;

    // ---- User textures ----

    // Registers a caller's texture view, sampled with `filter` and clamped to its edges.
    TextureId register_native_texture(const gpu::Device& device, const gpu::TextureView& view,
                                      gpu::FilterMode filter);
    TextureId register_native_texture_with_sampler(const gpu::Device& device,
                                                   const gpu::TextureView& view,
                                                   const gpu::SamplerDescriptor& sampler);
    // Points a registered id at another view; the id must exist.
    void update_native_texture(const gpu::Device& device, const gpu::TextureView& view,
                               gpu::FilterMode filter, const TextureId& id);
    void update_native_texture_with_sampler(const gpu::Device& device, const gpu::TextureView& view,
                                            const gpu::SamplerDescriptor& sampler,
                                            const TextureId& id);
    // The entry for an id, or null.
    const TextureEntry* texture_entry(const TextureId& id) const;

    // ---- State (read by tests and the frame painter) ----

    gpu::RenderPipeline pipeline;
    gpu::Buffer uniform_buffer;
    gpu::BindGroup uniform_bind_group;
    gpu::BindGroupLayout texture_bind_group_layout;
    std::array<gpu::Buffer, 6> texture_flag_buffers;
    MeshBuffer vertex_buffer;
    MeshBuffer index_buffer;
    std::unordered_map<TextureId, TextureEntry> textures;
    std::unordered_map<TextureOptions, gpu::Sampler> samplers;
    Locals previous_locals;
    std::uint64_t next_user_texture_id = 0;
    CallbackStore callback_store;
    RendererOptions options;
    bool buffers_failed = false;

  private:
    gpu::BindGroup create_user_bind_group(const gpu::Device& device, const gpu::TextureView& view,
                                          const gpu::SamplerDescriptor& sampler) const;
};

// Builds the renderer for a device and target format. Failures to create GPU objects are
// logged by the GPU layer; the renderer then draws nothing with the missing object.
Renderer create_renderer(const gpu::Device& device, gpu::TextureFormat target_format,
                         const RendererOptions& options);

}  // namespace kavrel::painter
