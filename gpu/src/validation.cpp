// Checks of the layer's use that do not depend on the back end; each logs and returns the fault.

#include "validation.hpp"

#include <algorithm>

#include "gpu/log.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu::detail {

// Tests descriptors, copy regions and byte ranges against usages, sizes and device limits by plain
// arithmetic on the arguments, with no state kept between calls. The functions that return Status
// or Result build their error through `invalid`, while those that return an optional string hand
// back bare text, where an empty optional means no fault. Each stops at the first fault, so the
// order of the tests decides which message the caller sees. The creation checks set bounds that
// the later ones lean on: non-zero sizes and a mip count within range keep the shifts and unsigned
// subtractions below well defined.
Status check_texture_write(const TextureDescriptor& d, bool destroyed,
                           const TexelCopyTextureInfo& destination, std::size_t data_size,
                           const TexelCopyBufferLayout& layout, const Extent3d& size) {
    if (!any(d.usage & TextureUsage::copy_dst)) {
        return invalid(
            fmt::format("write_texture '{}': the texture has no copy_dst usage", d.label));
    }
    if (destroyed)
        return invalid(fmt::format("write_texture '{}': the texture is destroyed", d.label));
    // A format whose texel size is 0 has no byte count to build rows from, so it is refused here,
    // before the layout arithmetic. Multisampled textures are refused by the same test.
    const std::uint32_t texel = texel_size(d.format);
    if (texel == 0 || d.sample_count != 1) {
        return invalid(fmt::format("write_texture '{}': format {} cannot be written", d.label,
                                   to_string(d.format)));
    }
    if (destination.mip_level >= d.mip_level_count) {
        return invalid(fmt::format("write_texture '{}': mip level {} does not exist", d.label,
                                   destination.mip_level));
    }
    // Each level halves the side and rounds down, but never below one texel: a width of 100 is 12
    // at level 3, and a width of 5 shifts to 0 there and becomes 1. The shift stays below 32
    // because the level was just tested against a mip count that check_texture_descriptor bounds
    // by the texture's sides.
    const std::uint64_t level_width =
        std::max<std::uint32_t>(1, d.size.width >> destination.mip_level);
    const std::uint64_t level_height =
        std::max<std::uint32_t>(1, d.size.height >> destination.mip_level);
    const auto& o = destination.origin;
    // The origin is widened first, so the sum of two 32-bit values cannot wrap round and pass as a
    // small number. A region that ends exactly on the edge fits.
    if (std::uint64_t{o.x} + size.width > level_width ||
        std::uint64_t{o.y} + size.height > level_height ||
        std::uint64_t{o.z} + size.depth_or_array_layers > d.size.depth_or_array_layers) {
        return invalid(
            fmt::format("write_texture '{}': region {}x{}x{} at ({}, {}, {}) is outside "
                        "the texture of {}x{}x{}",
                        d.label, size.width, size.height, size.depth_or_array_layers, o.x, o.y, o.z,
                        level_width, level_height, d.size.depth_or_array_layers));
    }
    // An empty region is a valid write of nothing, but its origin must still lie within the
    // texture, which is why this follows the bounds test. It must also come before the size sum
    // below, where `height - 1` and `depth_or_array_layers - 1` would wrap for zero.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    // Without explicit strides the data is taken as tightly packed: one row directly after
    // another, and one image directly after another.
    const std::uint64_t bytes_per_row =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
    // A stride may leave padding but may not be shorter than what it has to hold, otherwise
    // neighbouring rows or images would overlap in the data.
    if (bytes_per_row < row || rows_per_image < size.height) {
        return invalid(
            fmt::format("write_texture '{}': rows of {} bytes ({} per image) are too "
                        "small for {} bytes ({} rows)",
                        d.label, bytes_per_row, rows_per_image, row, size.height));
    }
    // The last row counts with its texels only, so data may end without the padding of a full
    // stride. For 100x50x2 texels of 4 bytes, 512 bytes per row, 64 rows per image and offset 0,
    // this is 512 * (64 * 1 + 49) + 400 = 58256 bytes.
    const std::uint64_t needed =
        layout.offset +
        bytes_per_row * (rows_per_image * (size.depth_or_array_layers - 1) + (size.height - 1)) +
        row;
    if (needed > data_size) {
        return invalid(fmt::format("write_texture '{}': {} bytes of data, {} needed", d.label,
                                   data_size, needed));
    }
    return {};
}

// Establishes what the checks on an existing texture take for granted: a defined format, no zero
// dimension and a mip count of at least 1. The `fault` helper puts the call and the texture's
// label in front of each message.
Status check_texture_descriptor(const TextureDescriptor& d, const Limits& limits) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_texture '{}': {}", d.label, message));
    };
    if (d.format == TextureFormat::undefined) return fault("no format");
    if (d.usage == TextureUsage::none) return fault("no usage");
    if (d.size.width == 0 || d.size.height == 0 || d.size.depth_or_array_layers == 0) {
        return fault(fmt::format("size {}x{}x{} has a zero dimension", d.size.width, d.size.height,
                                 d.size.depth_or_array_layers));
    }
    // The meaning of the third extent depends on the dimension: it is a depth for d3 and is held
    // to the 3-D limit, but counts array layers in the last branch, which has a limit of its own.
    // A d1 texture must have 1 for both height and layers.
    const bool too_big = d.dimension == TextureDimension::d1
                             ? d.size.width > limits.max_texture_dimension_1d ||
                                   d.size.height != 1 || d.size.depth_or_array_layers != 1
                         : d.dimension == TextureDimension::d3
                             ? d.size.width > limits.max_texture_dimension_3d ||
                                   d.size.height > limits.max_texture_dimension_3d ||
                                   d.size.depth_or_array_layers > limits.max_texture_dimension_3d
                             : d.size.width > limits.max_texture_dimension_2d ||
                                   d.size.height > limits.max_texture_dimension_2d ||
                                   d.size.depth_or_array_layers > limits.max_texture_array_layers;
    if (too_big) {
        return fault(fmt::format("size {}x{}x{} exceeds the device's limits", d.size.width,
                                 d.size.height, d.size.depth_or_array_layers));
    }
    // Counts how often the longer of width and height can be halved before it reaches 1, plus the
    // full-size level. For 800x600 the side runs 800, 400, 200, 100, 50, 25, 12, 6, 3, 1, which
    // allows 10 levels; a 1x1 texture allows 1.
    std::uint32_t max_mips = 1;
    for (std::uint32_t side = std::max(d.size.width, d.size.height); side > 1; side /= 2)
        ++max_mips;
    if (d.mip_level_count == 0 || d.mip_level_count > max_mips) {
        return fault(
            fmt::format("mip level count {} is outside 1..{}", d.mip_level_count, max_mips));
    }
    if (d.sample_count != 1 && d.sample_count != 4) return fault("sample count must be 1 or 4");
    // With four samples the texture must be usable as a render attachment and may not be a storage
    // binding, besides having one level and one layer.
    if (d.sample_count == 4 &&
        (d.dimension != TextureDimension::d2 || d.mip_level_count != 1 ||
         d.size.depth_or_array_layers != 1 || !any(d.usage & TextureUsage::render_attachment) ||
         any(d.usage & TextureUsage::storage_binding))) {
        return fault(
            "a multisampled texture must be a 2-D render attachment of one level and layer");
    }
    // The list may repeat the texture's own format but add no other, in line with resolve_view,
    // which refuses a view of a different format.
    for (TextureFormat view_format : d.view_formats) {
        if (view_format != d.format) {
            return fault(fmt::format("view format {} differs from the texture's format",
                                     to_string(view_format)));
        }
    }
    return {};
}

// Fills in what the view descriptor leaves open and checks the result against the texture. The
// returned value carries the resolved counts but not the base level and base layer, so a caller
// still takes those from the descriptor.
Result<ResolvedView> resolve_view(const TextureDescriptor& t, bool destroyed,
                                  const TextureViewDescriptor& descriptor) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_view of '{}': {}", t.label, message));
    };
    if (destroyed) return fault("the texture is destroyed");
    const TextureFormat format =
        descriptor.format == TextureFormat::undefined ? t.format : descriptor.format;
    if (format != t.format) return fault("the view's format differs from the texture's");
    TextureViewDimension dimension = descriptor.dimension;
    // The third extent of a 3-D texture is depth, not layers, so such a texture counts as one
    // layer and only base layer 0 passes below.
    const std::uint32_t layers =
        t.dimension == TextureDimension::d3 ? 1 : t.size.depth_or_array_layers;
    // The default follows the texture. A layered 2-D texture gives an array view unless exactly
    // one layer is asked for: with 6 layers, a layer count of 0 gives d2_array and a count of 1
    // gives d2.
    if (dimension == TextureViewDimension::undefined) {
        dimension = t.dimension == TextureDimension::d1   ? TextureViewDimension::d1
                    : t.dimension == TextureDimension::d3 ? TextureViewDimension::d3
                    : layers > 1 && descriptor.array_layer_count != 1
                        ? TextureViewDimension::d2_array
                        : TextureViewDimension::d2;
    }
    // Must precede the subtraction below, which would wrap for a base beyond the last level.
    if (descriptor.base_mip_level >= t.mip_level_count) return fault("base mip level out of range");
    // A count of 0 means the rest of the levels: with 10 levels and base 3 it becomes 7. The
    // comparison is made against the remaining levels rather than on base plus count, a sum that
    // could overflow.
    const std::uint32_t mips = descriptor.mip_level_count == 0
                                   ? t.mip_level_count - descriptor.base_mip_level
                                   : descriptor.mip_level_count;
    if (mips > t.mip_level_count - descriptor.base_mip_level)
        return fault("mip levels out of range");
    // Layers follow the same pattern as levels: the base is tested first so that the remainder is
    // at least 1, and a count of 0 takes that remainder.
    if (descriptor.base_array_layer >= layers) return fault("base array layer out of range");
    const std::uint32_t layer_count = descriptor.array_layer_count == 0
                                          ? layers - descriptor.base_array_layer
                                          : descriptor.array_layer_count;
    if (layer_count > layers - descriptor.base_array_layer)
        return fault("array layers out of range");
    // This catches an explicit d2 whose layer count was left at 0 on a texture with several layers
    // left after the base, since the count has by now been resolved to more than one.
    if (dimension == TextureViewDimension::d2 && layer_count != 1) {
        return fault("a 2-D view takes one array layer");
    }
    return ResolvedView{format, dimension, mips, layer_count};
}

Status check_sampler_descriptor(const SamplerDescriptor& d) {
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_sampler '{}': {}", d.label, message));
    };
    // Equal clamps are allowed and pin sampling to a single level of detail.
    if (d.lod_min_clamp < 0 || d.lod_max_clamp < d.lod_min_clamp)
        return fault("bad level-of-detail clamp");
    // A value of 1 means no anisotropy and places no demand on the filters; above 1, the
    // magnification, minification and mipmap filters must all be linear.
    if (d.anisotropy_clamp == 0) return fault("anisotropy clamp 0");
    if (d.anisotropy_clamp > 1 &&
        (d.mag_filter != FilterMode::linear || d.min_filter != FilterMode::linear ||
         d.mipmap_filter != MipmapFilterMode::linear)) {
        return fault("anisotropic filtering needs linear filters");
    }
    return {};
}

std::optional<std::string> texture_to_buffer_copy_fault(
    const TextureDescriptor& t, bool texture_destroyed, const TexelCopyTextureInfo& source,
    const std::string& buffer_label, std::uint64_t buffer_size, BufferUsage buffer_usage,
    bool buffer_destroyed, const TexelCopyBufferLayout& layout, const Extent3d& size) {
    // The text is returned without going through `invalid`, so reporting it, and naming the
    // operation it belongs to, is left to the caller.
    const auto fail = [](std::string message) { return std::optional<std::string>(message); };
    if (texture_destroyed || buffer_destroyed) return fail("the texture or buffer is destroyed");
    if (!any(t.usage & TextureUsage::copy_src))
        return fail(fmt::format("texture '{}' lacks copy_src", t.label));
    if (!any(buffer_usage & BufferUsage::copy_dst))
        return fail(fmt::format("buffer '{}' lacks copy_dst", buffer_label));
    const std::uint32_t texel = texel_size(t.format);
    if (texel == 0 || t.sample_count != 1) {
        return fail(fmt::format("texture '{}' of format {} cannot be copied", t.label,
                                to_string(t.format)));
    }
    if (source.mip_level >= t.mip_level_count) return fail("no such mip level");
    const std::uint64_t level_width = std::max<std::uint32_t>(1, t.size.width >> source.mip_level);
    const std::uint64_t level_height =
        std::max<std::uint32_t>(1, t.size.height >> source.mip_level);
    const auto& o = source.origin;
    // As in check_texture_write, the additions are done in 64 bits so that a large origin cannot
    // wrap into range.
    if (o.x + std::uint64_t{size.width} > level_width ||
        o.y + std::uint64_t{size.height} > level_height ||
        o.z + std::uint64_t{size.depth_or_array_layers} > t.size.depth_or_array_layers) {
        return fail(fmt::format("region {}x{}x{} at ({}, {}, {}) is outside texture '{}'",
                                size.width, size.height, size.depth_or_array_layers, o.x, o.y, o.z,
                                t.label));
    }
    const std::uint64_t row = std::uint64_t{size.width} * texel;
    // The multiple of 256 is demanded of a stride that is given. A copy of a single row may leave
    // it out, and its tight length, say 40 bytes, is then used without that rule.
    if (layout.bytes_per_row && *layout.bytes_per_row % 256 != 0) {
        return fail("bytes per row must be a multiple of 256");
    }
    if (!layout.bytes_per_row && (size.height > 1 || size.depth_or_array_layers > 1)) {
        return fail("bytes per row are needed for more than one row");
    }
    const std::uint64_t bytes_per_row =
        layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row));
    const std::uint64_t rows_per_image = layout.rows_per_image.value_or(size.height);
    if (bytes_per_row < row || rows_per_image < size.height) return fail("rows are too small");
    // The remainder is defined because a texel size of 0 was refused above.
    if (layout.offset % texel != 0)
        return fail("the buffer offset is not a multiple of the texel size");
    // An empty copy has no fault, though its region and layout had to pass first. Returning here
    // also keeps the `- 1` terms below from wrapping.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
    // The buffer need not hold padding after the last row. A 60x64 region of 4-byte texels with
    // 256 bytes per row at offset 0 needs 256 * 63 + 240 = 16368 bytes, not 16384.
    const std::uint64_t needed =
        layout.offset +
        bytes_per_row * (rows_per_image * (size.depth_or_array_layers - 1) + (size.height - 1)) +
        row;
    if (needed > buffer_size) {
        return fail(fmt::format("buffer '{}' of {} bytes is too small; {} needed", buffer_label,
                                buffer_size, needed));
    }
    return {};
}

Status check_buffer_descriptor(const BufferDescriptor& descriptor, const Limits& limits) {
    const BufferUsage known = static_cast<BufferUsage>(0x1FF);
    // A usage must have at least one bit set and none outside the mask, so a new usage value
    // beyond the mask has to be added to it before buffers can be created with it.
    if (descriptor.usage == BufferUsage::none || any(descriptor.usage & ~known)) {
        return invalid(
            fmt::format("create_buffer '{}': usage must name known usages", descriptor.label));
    }
    if (descriptor.size == 0 || descriptor.size > limits.max_buffer_size) {
        return invalid(fmt::format("create_buffer '{}': size {} is outside 1..{}", descriptor.label,
                                   descriptor.size, limits.max_buffer_size));
    }
    if (contains(descriptor.usage, BufferUsage::map_read | BufferUsage::map_write)) {
        return invalid(
            fmt::format("create_buffer '{}': map_read and map_write together", descriptor.label));
    }
    // The rule on the size applies just to buffers mapped at creation: 10 bytes are refused with
    // the flag and accepted without it.
    if (descriptor.mapped_at_creation && descriptor.size % 4 != 0) {
        return invalid(
            fmt::format("create_buffer '{}': mapped at creation needs a size that is "
                        "a multiple of 4",
                        descriptor.label));
    }
    return {};
}

// Usage, alignment and range are judged before the buffer's present state, so a call that is wrong
// in itself gets the same message whether or not the buffer is mapped or destroyed.
std::optional<std::string> buffer_write_fault(BufferUsage usage, std::uint64_t buffer_size,
                                              bool destroyed, bool mapped, std::uint64_t offset,
                                              std::uint64_t size) {
    if (!any(usage & BufferUsage::copy_dst)) return "the buffer has no copy_dst usage";
    if (offset % 4 != 0 || size % 4 != 0) {
        return fmt::format("offset {} and size {} must be multiples of 4", offset, size);
    }
    // The first comparison guards the subtraction in the second, and no sum is formed that could
    // overflow. An empty write at the very end passes: offset 16 and size 0 in a buffer of 16
    // bytes.
    if (offset > buffer_size || size > buffer_size - offset) {
        return fmt::format("{} bytes at {} do not fit in {} bytes", size, offset, buffer_size);
    }
    if (destroyed) return "the buffer is destroyed";
    if (mapped) return "the buffer is mapped";
    return std::nullopt;
}

std::optional<std::string> map_request_fault(BufferUsage usage, std::uint64_t buffer_size,
                                             MapMode mode, std::uint64_t offset,
                                             std::uint64_t size) {
    // For a mode that is neither read nor write this picks map_write, but the next line returns
    // before the value is used.
    const BufferUsage needed =
        mode == MapMode::read ? BufferUsage::map_read : BufferUsage::map_write;
    if (mode != MapMode::read && mode != MapMode::write) return "unknown map mode";
    if (!any(usage & needed)) {
        return mode == MapMode::read ? "the buffer has no map_read usage"
                                     : "the buffer has no map_write usage";
    }
    // The offset has the stricter alignment: offset 8 with size 12 passes, offset 4 with size 12
    // does not.
    if (offset % 8 != 0 || size % 4 != 0) {
        return fmt::format("offset {} must be a multiple of 8 and size {} of 4", offset, size);
    }
    if (offset > buffer_size || size > buffer_size - offset) {
        return fmt::format("range {}+{} is outside the buffer of {} bytes", offset, size,
                           buffer_size);
    }
    return std::nullopt;
}

// The condition lists what is accepted rather than what is refused. A NaN in any argument makes
// its comparison false and so ends in the fault, which would be lost if the tests were inverted
// one by one.
std::optional<std::string> viewport_fault(float x, float y, float width, float height,
                                          float min_depth, float max_depth,
                                          std::uint32_t target_width, std::uint32_t target_height) {
    if (x >= 0 && y >= 0 && width > 0 && height > 0 &&
        x + width <= static_cast<float>(target_width) &&
        y + height <= static_cast<float>(target_height) && min_depth >= 0 && max_depth <= 1 &&
        min_depth <= max_depth) {
        return std::nullopt;
    }
    return fmt::format(
        "set_viewport: ({}, {}, {}, {}, {}, {}) is outside the {}x{} target or its depth range", x,
        y, width, height, min_depth, max_depth, target_width, target_height);
}

// Unlike a viewport, a scissor rectangle may be empty, even on the far edge: x 800 with width 0
// fits a target 800 wide. The sums are 64-bit, so a large x cannot wrap into range.
std::optional<std::string> scissor_fault(std::uint32_t x, std::uint32_t y, std::uint32_t width,
                                         std::uint32_t height, std::uint32_t target_width,
                                         std::uint32_t target_height) {
    if (std::uint64_t{x} + width <= target_width && std::uint64_t{y} + height <= target_height) {
        return std::nullopt;
    }
    return fmt::format("set_scissor_rect: ({}, {}, {}, {}) is outside the {}x{} target", x, y,
                       width, height, target_width, target_height);
}

}  // namespace kavrel::gpu::detail
