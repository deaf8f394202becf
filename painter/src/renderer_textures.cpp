// The toolkit's textures: whole and partial updates, samplers cached by options, freeing.

#include <fmt/format.h>

#include "abnormal_stop.hpp"
#include "gpu/log.hpp"
#include "gpu_object.hpp"
#include "painter/log_targets.hpp"
#include "painter/renderer.hpp"
#include "sampler_description.hpp"

namespace kavrel::painter {
namespace {

gpu::FilterMode filter_mode(TextureFilter filter) {
    return filter == TextureFilter::nearest ? gpu::FilterMode::nearest : gpu::FilterMode::linear;
}

// Any value other than the two repeating modes clamps to the edge.
gpu::AddressMode address_mode(TextureWrapMode wrap_mode) {
    switch (wrap_mode) {
        case TextureWrapMode::repeat:
            return gpu::AddressMode::repeat;
        case TextureWrapMode::mirrored_repeat:
            return gpu::AddressMode::mirror_repeat;
        default:
            return gpu::AddressMode::clamp_to_edge;
    }
}

const char* filter_name(TextureFilter filter) {
    return filter == TextureFilter::nearest ? "Nearest" : "Linear";
}

// Only the filters appear in the label, so samplers that differ just in wrap mode share one. Two
// linear filters give "painter sampler (mag: Linear, min: Linear)".
gpu::SamplerDescriptor sampler_descriptor(const TextureOptions& options) {
    return sampler_description(
        fmt::format("painter sampler (mag: {}, min: {})", filter_name(options.magnification),
                    filter_name(options.minification)),
        filter_mode(options.magnification), filter_mode(options.minification),
        address_mode(options.wrap_mode));
}

// The image's pixel count matches its size (a mismatch is the caller's broken precondition).
void check_texel_count(const ColorImage& image) {
    std::size_t expected = 0;
    // The overflow check keeps a wrapped product from matching by chance: with a 64-bit size, 2^32
    // by 2^32 would wrap to 0 and agree with an empty pixel list.
    if (__builtin_mul_overflow(image.width, image.height, &expected) ||
        expected != image.pixels.size()) {
        stop_abnormally("assertion failed: Mismatch between texture size and texel count");
    }
}

}  // namespace

// A delta with a position writes into the texture already stored under the id, and one without
// creates a texture and replaces the entry. Refused updates return before the map or any texture
// is touched. A pixel count that does not match the size, or a partial update of a host's texture,
// stops the process instead.
void Renderer::update_texture(const gpu::Device& device, gpu::Queue& queue, const TextureId& id,
                              const ImageDelta& delta) {
    check_texel_count(delta.image);
    const std::string label = fmt::format("painter texture {}", debug_text(id));
    const std::uint64_t max_side = device.limits().max_texture_dimension_2d;
    const std::size_t width = delta.image.width;
    const std::size_t height = delta.image.height;
    // Tested on the full-width values, before the casts below narrow them to 32 bits.
    if (width == 0 || height == 0 || width > max_side || height > max_side) {
        log::error(log_target::renderer,
                   "Refused texture {}: size {}×{} is outside 1…{} on each side; the texture "
                   "stays as it was",
                   debug_text(id), width, height, max_side);
        return;
    }
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);

    gpu::Texture texture;
    gpu::Origin3d origin;
    gpu::BindGroup bind_group;
    if (delta.pos) {
        const auto existing = textures.find(id);
        if (existing == textures.end()) {
            log::warn(log_target::renderer, "Partial update of a missing texture: {}",
                      debug_text(id));
            return;
        }
        const TextureEntry& entry = existing->second;
        // Entries registered from a host's texture view hold neither a texture nor options, so
        // there is nothing here to write into.
        if (!entry.texture || !entry.options) stop_abnormally("Tried to update user texture.");
        const auto [x, y] = *delta.pos;
        // The first two tests make sure that the subtractions cannot wrap, and no sum is formed
        // that could overflow. In a texture 256 wide, x = 200 leaves 56: a width of 56 fits and 57
        // is refused.
        if (x > entry.texture->width() || y > entry.texture->height() ||
            width > entry.texture->width() - x || height > entry.texture->height() - y) {
            log::error(log_target::renderer,
                       "Refused partial update of texture {}: {}×{} at ({}, {}) lies outside its "
                       "{}×{}; the texture stays as it was",
                       debug_text(id), width, height, x, y, entry.texture->width(),
                       entry.texture->height());
            return;
        }
        texture = *entry.texture;
        origin = {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), 0};
        // With changed options the bind group stays empty, and the code below builds one with the
        // new sampler for the same texture.
        if (*entry.options == delta.options) bind_group = entry.bind_group;
    } else {
        gpu::TextureDescriptor descriptor;
        descriptor.label = label;
        descriptor.size = {w, h, 1};
        descriptor.mip_level_count = 1;
        descriptor.sample_count = 1;
        descriptor.dimension = gpu::TextureDimension::d2;
        descriptor.format = gpu::TextureFormat::rgba8unorm;
        descriptor.usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst;
        descriptor.view_formats = {gpu::TextureFormat::rgba8unorm};
        auto created = device.create_texture(descriptor);
        if (!created.ok()) {
            log::error(log_target::renderer, "Failed to create texture {}: {}", debug_text(id),
                       gpu::to_string(created.error()));
            return;
        }
        texture = std::move(created).value();
    }

    if (!bind_group) {
        gpu::Sampler sampler;
        // Textures with equal options share one sampler.
        if (const auto cached = samplers.find(delta.options); cached != samplers.end()) {
            sampler = cached->second;
        } else {
            sampler = object_or_empty(device.create_sampler(sampler_descriptor(delta.options)),
                                      "sampler");
            // One that could not be made is asked for again next time.
            if (sampler) samplers.emplace(delta.options, sampler);
        }
        gpu::BindGroupEntry view_entry;
        view_entry.binding = 0;
        view_entry.texture_view = object_or_empty(texture.create_view(), "texture view");
        gpu::BindGroupEntry sampler_entry;
        sampler_entry.binding = 1;
        sampler_entry.sampler = sampler;
        gpu::BindGroupEntry flags_entry;
        flags_entry.binding = 2;
        // The flags depend on magnification and wrap mode alone; the minification filter affects
        // only the sampler.
        flags_entry.buffer = texture_flag_buffers[texture_flags(delta.options.magnification,
                                                                delta.options.wrap_mode)];
        bind_group = object_or_empty(
            device.create_bind_group(
                {label, texture_bind_group_layout, {view_entry, sampler_entry, flags_entry}}),
            "texture bind group");
    }

    // Rows are packed without padding at 4 bytes per texel, so a width of 256 gives 1024 bytes per
    // row. For a whole image the origin keeps its default.
    queue.write_texture({texture, 0, origin, gpu::TextureAspect::all},
                        std::as_bytes(std::span(delta.image.pixels)), {0, 4 * w, h}, {w, h, 1});
    // The options are kept so that the next partial update can tell whether the bind group still
    // fits.
    textures.insert_or_assign(id, TextureEntry{texture, bind_group, delta.options});
}

// An unknown id is ignored. For a host's texture only the entry goes away, since it holds no
// texture to destroy.
void Renderer::free_texture(const TextureId& id) {
    const auto entry = textures.find(id);
    if (entry == textures.end()) return;
    if (entry->second.texture) entry->second.texture->destroy();
    textures.erase(entry);
}

// Null for an unknown id. The pointer leads into the map, so it must not be used after the texture
// is freed.
const TextureEntry* Renderer::texture_entry(const TextureId& id) const {
    const auto entry = textures.find(id);
    return entry == textures.end() ? nullptr : &entry->second;
}

}  // namespace kavrel::painter
