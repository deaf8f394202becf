// The renderer's per-frame work: buffer uploads and draw recording.

#include <algorithm>
#include <cstring>

#include "abnormal_stop.hpp"
#include "gpu/log.hpp"
#include "painter/log_targets.hpp"
#include "painter/renderer.hpp"
#include "scissor.hpp"

namespace kavrel::painter {
namespace {

// Null covers two cases: an empty callback slot, and an std::any that holds some other type, since
// the pointer form of any_cast returns null instead of throwing. update_buffers warns about a null
// result, while render passes over it. The result points into the paint callback's own storage, so
// it must not outlive the primitives.
const Callback* as_callback(const PaintCallback& paint_callback) {
    return paint_callback.callback ? std::any_cast<Callback>(paint_callback.callback.get())
                                   : nullptr;
}

// What one upload copies from each mesh.
struct MeshData {
    std::span<const std::byte> (*bytes)(const Mesh&);
    // Must equal the size of one element in the span that bytes returns. upload sizes the buffer
    // from element count times this value, while assign_ranges measures the spans, and the two
    // totals have to agree.
    std::uint64_t element_size;
    gpu::BufferUsage usage;
    const char* label;
    const char* what;   // "index" or "vertex"
    const char* count;  // "Index count" or "Vertex count"
};

const MeshData index_data{[](const Mesh& m) { return std::as_bytes(std::span(m.indices)); },
                          index_size,
                          gpu::BufferUsage::index,
                          "painter index buffer",
                          "index",
                          "Index count"};
const MeshData vertex_data{[](const Mesh& m) { return std::as_bytes(std::span(m.vertices)); },
                           vertex_size,
                           gpu::BufferUsage::vertex,
                           "painter vertex buffer",
                           "vertex",
                           "Vertex count"};

// Lays the meshes out one after the other. Every mesh gets a range, an empty one too, so that
// render never takes a range left over from an earlier frame.
void assign_ranges(MeshBuffer& target, std::span<const ClippedPrimitive> primitives,
                   const MeshData& data) {
    target.ranges.clear();
    std::uint64_t offset = 0;
    for (const ClippedPrimitive& primitive : primitives) {
        if (const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive)) {
            const std::uint64_t size = data.bytes(*mesh).size();
            // Ranges are half-open and counted in bytes: meshes of 12, 0 and 24 bytes give 0 to
            // 12, 12 to 12 and 12 to 36. Paint callbacks add no range, so a range is found by the
            // mesh's position among meshes, not among primitives.
            target.ranges.push_back({offset, offset + size});
            offset += size;
        }
    }
}

// Grows the buffer when needed and copies every mesh's data through one staged write; false
// when the GPU layer gives no staging area.
bool upload(const gpu::Device& device, gpu::Queue& queue, MeshBuffer& target,
            std::span<const ClippedPrimitive> primitives, std::uint64_t element_count,
            const MeshData& data) {
    const std::uint64_t required = element_count * data.element_size;
    // A buffer that is large enough is used again. Growing does not copy the old contents, because
    // each upload rewrites the data of all meshes from offset 0.
    if (target.capacity < required) {
        target.capacity = grown_capacity(target.capacity, required);
        auto buffer = device.create_buffer(
            {data.label, target.capacity, data.usage | gpu::BufferUsage::copy_dst, false});
        target.buffer = buffer.ok() ? std::move(buffer).value() : gpu::Buffer{};
    }
    std::optional<gpu::StagedWrite> staged;
    if (target.buffer) staged = queue.write_buffer_with(target.buffer, 0, required);
    if (!staged) {
        log::error(log_target::renderer,
                   "Failed to create staging buffer for {} data. {}: {}. Required {} buffer size: "
                   "{}. Actual size {} and capacity: {} (bytes)",
                   data.what, data.count, element_count, data.what, required,
                   target.buffer ? target.buffer.size() : 0, target.capacity);
        return false;
    }
    const std::span<std::byte> staging = staged->data();
    // mesh_index moves only on meshes and so repeats the numbering of assign_ranges. Both must see
    // the same primitives in the same order, or bytes would land in another mesh's range.
    for (std::size_t i = 0, mesh_index = 0; i < primitives.size(); ++i) {
        const Mesh* mesh = std::get_if<Mesh>(&primitives[i].primitive);
        if (!mesh) continue;
        const std::span<const std::byte> bytes = data.bytes(*mesh);
        const ByteRange range = target.ranges[mesh_index++];
        // An empty vector may hand out a null data pointer, which memcpy must not be given even
        // for a size of zero.
        if (!bytes.empty()) std::memcpy(staging.data() + range.start, bytes.data(), bytes.size());
    }
    staged->finish();
    return true;
}

}  // namespace

// Growth at least doubles, so slowly growing frames do not need a new buffer each time. Capacity
// 100 with 120 required gives 200, 100 with 500 required gives 500, and a first use from 0 gives
// exactly what is required.
std::uint64_t grown_capacity(std::uint64_t capacity, std::uint64_t required) {
    return capacity >= required ? capacity : std::max(capacity * 2, required);
}

// Uploads the uniforms and mesh data first, then lets the callback objects prepare. The returned
// command buffers hold the results of all prepare calls first, then those of finalize_prepare,
// each in primitive order. When an upload fails the result is empty and no callback object is
// called.
std::vector<gpu::CommandBuffer> Renderer::update_buffers(
    const gpu::Device& device, gpu::Queue& queue, gpu::CommandEncoder& encoder,
    std::span<const ClippedPrimitive> primitives, const ScreenGeometry& screen) {
    // Cleared on each call, so a failed upload stops drawing only until the next call succeeds.
    buffers_failed = false;

    // The screen size is stored in points: 1920 pixels at 2 pixels per point become 960.
    const Locals locals{{static_cast<float>(screen.size_in_pixels[0]) / screen.pixels_per_point,
                         static_cast<float>(screen.size_in_pixels[1]) / screen.pixels_per_point},
                        options.dithering ? 1u : 0u,
                        options.predictable_texture_filtering ? 1u : 0u};
    // The uniform buffer is written only when a value differs from the last one sent, so
    // previous_locals must change together with it.
    if (!(locals == previous_locals)) {
        queue.write_buffer(uniform_buffer, 0, std::as_bytes(std::span(&locals, 1)));
        previous_locals = locals;
    }

    std::uint64_t vertex_count = 0;
    std::uint64_t index_count = 0;
    std::vector<const Callback*> callbacks;
    for (const ClippedPrimitive& primitive : primitives) {
        if (const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive)) {
            vertex_count += mesh->vertices.size();
            index_count += mesh->indices.size();
        } else if (const Callback* callback =
                       as_callback(std::get<PaintCallback>(primitive.primitive))) {
            if (callback->object) {
                callbacks.push_back(callback);
            } else {
                log::error(log_target::renderer, "Skipping a paint callback without an object.");
            }
        } else {
            // Reached when as_callback gives null, which means an empty slot as well as a callback
            // of another type.
            log::warn(log_target::renderer,
                      "Ignoring a paint callback of a foreign kind; expected "
                      "kavrel::painter::Callback.");
        }
    }

    // Both lists are built before the counts are tested, so a frame with nothing but empty meshes
    // still has one range per mesh for render to take.
    assign_ranges(index_buffer, primitives, index_data);
    assign_ranges(vertex_buffer, primitives, vertex_data);
    if (index_count > 0 &&
        !upload(device, queue, index_buffer, primitives, index_count, index_data)) {
        // With the lists cleared, take_ranges in render would stop the process at the first mesh.
        // The flag prevents that by making render return before it reads a range.
        index_buffer.ranges.clear();
        vertex_buffer.ranges.clear();
        buffers_failed = true;
        return {};
    }
    if (vertex_count > 0 &&
        !upload(device, queue, vertex_buffer, primitives, vertex_count, vertex_data)) {
        vertex_buffer.ranges.clear();
        buffers_failed = true;
        return {};
    }

    std::vector<gpu::CommandBuffer> command_buffers;
    for (const Callback* callback : callbacks) {
        auto buffers = callback->object->prepare(device, queue, screen, encoder, callback_store);
        std::move(buffers.begin(), buffers.end(), std::back_inserter(command_buffers));
    }
    // A second pass, so that every object has run prepare before the first finalize_prepare
    // begins. Results shared through callback_store are then complete.
    for (const Callback* callback : callbacks) {
        auto buffers = callback->object->finalize_prepare(device, queue, encoder, callback_store);
        std::move(buffers.begin(), buffers.end(), std::back_inserter(command_buffers));
    }
    return command_buffers;
}

// Walks the primitives in order and takes one pair of ranges per mesh, so it needs the same
// primitives that update_buffers last received. A callback object that paints may change the state
// of the pass, which is why the renderer's own state is set again afterwards.
void Renderer::render(gpu::RenderPass& pass, std::span<const ClippedPrimitive> primitives,
                      const ScreenGeometry& screen) const {
    if (buffers_failed) return;
    const auto [width, height] = screen.size_in_pixels;
    const float pixels_per_point = screen.pixels_per_point;
    auto index_range = index_buffer.ranges.begin();
    auto vertex_range = vertex_buffer.ranges.begin();
    // Starts as true so that the first primitive sets up the viewport, pipeline and uniforms.
    bool reset_pending = true;

    // The next ranges of a mesh; stops the process when update_buffers saw fewer meshes.
    auto take_ranges = [&]() -> std::pair<ByteRange, ByteRange> {
        if (index_range == index_buffer.ranges.end() ||
            vertex_range == vertex_buffer.ranges.end()) {
            stop_abnormally("You must call .update_buffers() before .render()");
        }
        return {*index_range++, *vertex_range++};
    };

    for (const ClippedPrimitive& primitive : primitives) {
        if (reset_pending) {
            pass.set_viewport(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height),
                              0.0f, 1.0f);
            pass.set_pipeline(pipeline);
            pass.set_bind_group(0, uniform_bind_group);
            reset_pending = false;
        }
        const PixelRect scissor =
            scissor_rect(primitive.clip_rect, pixels_per_point, width, height);
        const Mesh* mesh = std::get_if<Mesh>(&primitive.primitive);
        if (scissor.width == 0 || scissor.height == 0) {
            // A mesh that is clipped away still uses up its ranges. Without this the next mesh
            // would draw with this one's data.
            if (mesh) take_ranges();
            continue;
        }
        pass.set_scissor_rect(scissor.x, scissor.y, scissor.width, scissor.height);

        if (mesh) {
            // Taken before the texture lookup, so that skipping a mesh with a missing texture
            // keeps the later meshes in step.
            const auto [indices, vertices] = take_ranges();
            const auto entry = textures.find(mesh->texture_id);
            if (entry == textures.end()) {
                log::warn(log_target::renderer, "Missing texture: {}",
                          debug_text(mesh->texture_id));
                continue;
            }
            // A mesh without indices or vertices draws nothing (an empty range cannot be bound).
            if (indices.start == indices.end || vertices.start == vertices.end) continue;
            pass.set_bind_group(1, entry->second.bind_group);
            pass.set_index_buffer(index_buffer.buffer, gpu::IndexFormat::uint32, indices.start,
                                  indices.end - indices.start);
            pass.set_vertex_buffer(0, vertex_buffer.buffer, vertices.start,
                                   vertices.end - vertices.start);
            // First index and base vertex are 0 because both buffers are bound at the mesh's own
            // byte range, and its indices count from its own first vertex.
            pass.draw_indexed(static_cast<std::uint32_t>(mesh->indices.size()), 1, 0, 0, 0);
            continue;
        }

        const PaintCallback& paint_callback = std::get<PaintCallback>(primitive.primitive);
        const Callback* callback = as_callback(paint_callback);
        // update_buffers has already logged these callbacks, so they are passed over silently
        // here.
        if (!callback || !callback->object) continue;
        const PaintCallbackInfo info{paint_callback.rect, primitive.clip_rect, pixels_per_point,
                                     screen.size_in_pixels};
        const ViewportInPixels viewport = info.viewport_in_pixels();
        if (viewport.width_px > 0 && viewport.height_px > 0) {
            pass.set_viewport(static_cast<float>(viewport.left_px),
                              static_cast<float>(viewport.top_px),
                              static_cast<float>(viewport.width_px),
                              static_cast<float>(viewport.height_px), 0.0f, 1.0f);
            callback->object->paint(info, pass, callback_store);
            reset_pending = true;
        }
    }
    // The last primitive's scissor would otherwise still clip whatever is recorded into this pass
    // later.
    pass.set_scissor_rect(0, 0, width, height);
}

}  // namespace kavrel::painter
