// Textures that a host registers from texture views of its own.

#include <fmt/format.h>

#include "abnormal_stop.hpp"
#include "gpu_object.hpp"
#include "painter/renderer.hpp"
#include "sampler_description.hpp"

namespace kavrel::painter {
namespace {

// One filter serves both magnification and minification. The number goes only into the label and
// has no effect on sampling.
gpu::SamplerDescriptor user_sampler_descriptor(gpu::FilterMode filter, std::uint64_t number) {
    return sampler_description(fmt::format("painter user image {}", number), filter, filter,
                               gpu::AddressMode::clamp_to_edge);
}

// The flags buffer index for a sampler description: wrap from its U mode, nearest from its
// magnification filter.
std::uint32_t user_texture_flags(const gpu::SamplerDescriptor& sampler) {
    // Any U mode other than the two repeating ones counts as clamping.
    const TextureWrapMode wrap = sampler.address_mode_u == gpu::AddressMode::repeat
                                     ? TextureWrapMode::repeat
                                 : sampler.address_mode_u == gpu::AddressMode::mirror_repeat
                                     ? TextureWrapMode::mirrored_repeat
                                     : TextureWrapMode::clamp_to_edge;
    const TextureFilter magnification = sampler.mag_filter == gpu::FilterMode::nearest
                                            ? TextureFilter::nearest
                                            : TextureFilter::linear;
    return texture_flags(magnification, wrap);
}

}  // namespace

// Fills the same layout and the same three bindings as update_texture, so render can bind a host's
// texture and a toolkit texture in the same way. The sampler is made anew on each call and does
// not go through the samplers cache.
gpu::BindGroup Renderer::create_user_bind_group(const gpu::Device& device,
                                                const gpu::TextureView& view,
                                                const gpu::SamplerDescriptor& sampler) const {
    gpu::SamplerDescriptor descriptor = sampler;
    // A comparison function in the host's description is dropped, so the result is an ordinary
    // sampler. The other settings are kept.
    descriptor.compare = gpu::CompareFunction::undefined;
    gpu::BindGroupEntry view_entry;
    view_entry.binding = 0;
    view_entry.texture_view = view;
    gpu::BindGroupEntry sampler_entry;
    sampler_entry.binding = 1;
    sampler_entry.sampler = object_or_empty(device.create_sampler(descriptor), "sampler");
    gpu::BindGroupEntry flags_entry;
    flags_entry.binding = 2;
    flags_entry.buffer = texture_flag_buffers[user_texture_flags(sampler)];
    return object_or_empty(
        device.create_bind_group({fmt::format("painter user image {}", next_user_texture_id),
                                  texture_bind_group_layout,
                                  {view_entry, sampler_entry, flags_entry}}),
        "user texture bind group");
}

// Shares the path of the sampler variant, which gives out the id; here the filter is simply turned
// into a description that clamps at the edges.
TextureId Renderer::register_native_texture(const gpu::Device& device, const gpu::TextureView& view,
                                            gpu::FilterMode filter) {
    return register_native_texture_with_sampler(
        device, view, user_sampler_descriptor(filter, next_user_texture_id));
}

// The entry has neither a texture nor options, which marks it as the host's: update_texture
// refuses partial updates of it by stopping the process, and free_texture drops the entry without
// destroying anything.
TextureId Renderer::register_native_texture_with_sampler(const gpu::Device& device,
                                                         const gpu::TextureView& view,
                                                         const gpu::SamplerDescriptor& sampler) {
    const TextureId id{TextureId::Kind::user, next_user_texture_id};
    textures.insert_or_assign(
        id,
        TextureEntry{std::nullopt, create_user_bind_group(device, view, sampler), std::nullopt});
    // Advanced only after the bind group is made, because create_user_bind_group puts the current
    // number into its label. The texture User(4) is thus labelled "painter user image 4".
    ++next_user_texture_id;
    return id;
}

void Renderer::update_native_texture(const gpu::Device& device, const gpu::TextureView& view,
                                     gpu::FilterMode filter, const TextureId& id) {
    update_native_texture_with_sampler(device, view,
                                       user_sampler_descriptor(filter, next_user_texture_id), id);
}

// Replaces just the bind group, so the id stays valid and meshes that use it draw from the new
// view. The id must be present in the map, as an unknown one stops the process instead of creating
// an entry.
void Renderer::update_native_texture_with_sampler(const gpu::Device& device,
                                                  const gpu::TextureView& view,
                                                  const gpu::SamplerDescriptor& sampler,
                                                  const TextureId& id) {
    const auto entry = textures.find(id);
    if (entry == textures.end()) {
        stop_abnormally("Tried to update a texture that has not been allocated yet.");
    }
    entry->second.bind_group = create_user_bind_group(device, view, sampler);
}

}  // namespace kavrel::painter
