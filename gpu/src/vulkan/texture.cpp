// Textures, texture views and samplers, and the format tables of the Vulkan back end.

#include "validation.hpp"
#include "vulkan/state.hpp"

namespace kavrel::gpu {

using detail::invalid;
using detail::SamplerState;
using detail::TextureState;
using detail::TextureViewState;

namespace detail {

// Translates the API's texture formats, usages, view dimensions and sampler settings into Vulkan
// values, and creates and destroys the Vulkan objects behind them. Creating a texture runs from
// descriptor checks through the format table and the physical device's format features to an image
// with bound memory, whose layout change and zero clear are recorded in the core's shared upload
// commands under its mutex. A view shares ownership of its texture's state, so the image outlives
// its views. The create calls hand the work to state_->other when that is set. Mapping a format
// takes the core because the two depth24plus formats are chosen per device, and
// VK_FORMAT_UNDEFINED is how a format without a mapping is reported.
VkFormat to_vk(const DeviceCore& core, TextureFormat format) {
    switch (format) {
        case TextureFormat::r8unorm:
            return VK_FORMAT_R8_UNORM;
        case TextureFormat::r8snorm:
            return VK_FORMAT_R8_SNORM;
        case TextureFormat::r8uint:
            return VK_FORMAT_R8_UINT;
        case TextureFormat::r8sint:
            return VK_FORMAT_R8_SINT;
        case TextureFormat::r16uint:
            return VK_FORMAT_R16_UINT;
        case TextureFormat::r16sint:
            return VK_FORMAT_R16_SINT;
        case TextureFormat::r16float:
            return VK_FORMAT_R16_SFLOAT;
        case TextureFormat::rg8unorm:
            return VK_FORMAT_R8G8_UNORM;
        case TextureFormat::rg8snorm:
            return VK_FORMAT_R8G8_SNORM;
        case TextureFormat::rg8uint:
            return VK_FORMAT_R8G8_UINT;
        case TextureFormat::rg8sint:
            return VK_FORMAT_R8G8_SINT;
        case TextureFormat::r32float:
            return VK_FORMAT_R32_SFLOAT;
        case TextureFormat::r32uint:
            return VK_FORMAT_R32_UINT;
        case TextureFormat::r32sint:
            return VK_FORMAT_R32_SINT;
        case TextureFormat::rg16uint:
            return VK_FORMAT_R16G16_UINT;
        case TextureFormat::rg16sint:
            return VK_FORMAT_R16G16_SINT;
        case TextureFormat::rg16float:
            return VK_FORMAT_R16G16_SFLOAT;
        case TextureFormat::rgba8unorm:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case TextureFormat::rgba8unorm_srgb:
            return VK_FORMAT_R8G8B8A8_SRGB;
        case TextureFormat::rgba8snorm:
            return VK_FORMAT_R8G8B8A8_SNORM;
        case TextureFormat::rgba8uint:
            return VK_FORMAT_R8G8B8A8_UINT;
        case TextureFormat::rgba8sint:
            return VK_FORMAT_R8G8B8A8_SINT;
        case TextureFormat::bgra8unorm:
            return VK_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::bgra8unorm_srgb:
            return VK_FORMAT_B8G8R8A8_SRGB;
        case TextureFormat::rgb10a2uint:
            return VK_FORMAT_A2B10G10R10_UINT_PACK32;
        case TextureFormat::rgb10a2unorm:
            return VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        case TextureFormat::rg11b10ufloat:
            return VK_FORMAT_B10G11R11_UFLOAT_PACK32;
        case TextureFormat::rgb9e5ufloat:
            return VK_FORMAT_E5B9G9R9_UFLOAT_PACK32;
        case TextureFormat::rg32float:
            return VK_FORMAT_R32G32_SFLOAT;
        case TextureFormat::rg32uint:
            return VK_FORMAT_R32G32_UINT;
        case TextureFormat::rg32sint:
            return VK_FORMAT_R32G32_SINT;
        case TextureFormat::rgba16uint:
            return VK_FORMAT_R16G16B16A16_UINT;
        case TextureFormat::rgba16sint:
            return VK_FORMAT_R16G16B16A16_SINT;
        case TextureFormat::rgba16float:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case TextureFormat::rgba32float:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case TextureFormat::rgba32uint:
            return VK_FORMAT_R32G32B32A32_UINT;
        case TextureFormat::rgba32sint:
            return VK_FORMAT_R32G32B32A32_SINT;
        case TextureFormat::stencil8:
            return VK_FORMAT_S8_UINT;
        case TextureFormat::depth16unorm:
            return VK_FORMAT_D16_UNORM;
        case TextureFormat::depth24plus:
            return core.depth24plus;
        case TextureFormat::depth24plus_stencil8:
            return core.depth24plus_stencil8;
        case TextureFormat::depth32float:
            return VK_FORMAT_D32_SFLOAT;
        case TextureFormat::depth32float_stencil8:
            return VK_FORMAT_D32_SFLOAT_S8_UINT;
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

// Covers only six colour formats, so it does not invert the whole of to_vk: VK_FORMAT_R8_UNORM
// comes back as undefined although to_vk produces it from r8unorm. Callers have to expect
// undefined for a valid Vulkan format.
TextureFormat from_vk(VkFormat format) {
    switch (format) {
        case VK_FORMAT_R8G8B8A8_UNORM:
            return TextureFormat::rgba8unorm;
        case VK_FORMAT_R8G8B8A8_SRGB:
            return TextureFormat::rgba8unorm_srgb;
        case VK_FORMAT_B8G8R8A8_UNORM:
            return TextureFormat::bgra8unorm;
        case VK_FORMAT_B8G8R8A8_SRGB:
            return TextureFormat::bgra8unorm_srgb;
        case VK_FORMAT_A2B10G10R10_UNORM_PACK32:
            return TextureFormat::rgb10a2unorm;
        case VK_FORMAT_R16G16B16A16_SFLOAT:
            return TextureFormat::rgba16float;
        default:
            return TextureFormat::undefined;
    }
}

// Size of one texel in bytes, with packed formats counted as a whole: rgb10a2unorm has 10 + 10 +
// 10 + 2 = 32 bits and gives 4. Depth and stencil formats are not listed and give 0, as does
// undefined, so a caller must not divide by the result or size a buffer with it before ruling that
// out.
std::uint32_t texel_size(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8unorm:
        case TextureFormat::r8snorm:
        case TextureFormat::r8uint:
        case TextureFormat::r8sint:
            return 1;
        case TextureFormat::r16uint:
        case TextureFormat::r16sint:
        case TextureFormat::r16float:
        case TextureFormat::rg8unorm:
        case TextureFormat::rg8snorm:
        case TextureFormat::rg8uint:
        case TextureFormat::rg8sint:
            return 2;
        case TextureFormat::r32float:
        case TextureFormat::r32uint:
        case TextureFormat::r32sint:
        case TextureFormat::rg16uint:
        case TextureFormat::rg16sint:
        case TextureFormat::rg16float:
        case TextureFormat::rgba8unorm:
        case TextureFormat::rgba8unorm_srgb:
        case TextureFormat::rgba8snorm:
        case TextureFormat::rgba8uint:
        case TextureFormat::rgba8sint:
        case TextureFormat::bgra8unorm:
        case TextureFormat::bgra8unorm_srgb:
        case TextureFormat::rgb10a2uint:
        case TextureFormat::rgb10a2unorm:
        case TextureFormat::rg11b10ufloat:
        case TextureFormat::rgb9e5ufloat:
            return 4;
        case TextureFormat::rg32float:
        case TextureFormat::rg32uint:
        case TextureFormat::rg32sint:
        case TextureFormat::rgba16uint:
        case TextureFormat::rgba16sint:
        case TextureFormat::rgba16float:
            return 8;
        case TextureFormat::rgba32float:
        case TextureFormat::rgba32uint:
        case TextureFormat::rgba32sint:
            return 16;
        default:
            return 0;
    }
}

// The result is never zero: a format with neither a depth nor a stencil aspect counts as colour. A
// combined format such as depth24plus_stencil8 yields both bits, which create_view narrows when
// one aspect is asked for and create_texture uses whole to clear both.
VkImageAspectFlags aspects_of(TextureFormat format) {
    VkImageAspectFlags aspects = 0;
    if (has_depth_aspect(format)) aspects |= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (has_stencil_aspect(format)) aspects |= VK_IMAGE_ASPECT_STENCIL_BIT;
    return aspects ? aspects : VkImageAspectFlags{VK_IMAGE_ASPECT_COLOR_BIT};
}

// The z origin and depth mean different things by dimension. With origin.z = 3 and
// depth_or_array_layers = 2, a 2-D texture gives array layers 3 and 4 with offset z 0 and extent
// depth 1, while a 3-D one gives layer 0, count 1, offset z 3 and extent depth 2. The buffer
// offset, row length and image height stay zero, which Vulkan reads as tightly packed data from
// the start of the buffer, so another layout has to be set on the returned region.
VkBufferImageCopy image_copy_region(const TextureDescriptor& texture, std::uint32_t mip_level,
                                    const Origin3d& origin, const Extent3d& size) {
    VkBufferImageCopy region{};
    region.imageSubresource.aspectMask = aspects_of(texture.format);
    region.imageSubresource.mipLevel = mip_level;
    // Layers of 2-D textures are array layers; a 3-D texture's depth is its third axis.
    const bool layered = texture.dimension != TextureDimension::d3;
    region.imageSubresource.baseArrayLayer = layered ? origin.z : 0;
    region.imageSubresource.layerCount = layered ? size.depth_or_array_layers : 1;
    region.imageOffset = {static_cast<std::int32_t>(origin.x), static_cast<std::int32_t>(origin.y),
                          layered ? 0 : static_cast<std::int32_t>(origin.z)};
    region.imageExtent = {size.width, size.height, layered ? 1 : size.depth_or_array_layers};
    return region;
}

// The default serves both always and undefined. create_sampler passes undefined through here for a
// sampler without comparison, where the operator is ignored because compareEnable is off.
VkCompareOp to_vk(CompareFunction function) {
    switch (function) {
        case CompareFunction::never:
            return VK_COMPARE_OP_NEVER;
        case CompareFunction::less:
            return VK_COMPARE_OP_LESS;
        case CompareFunction::equal:
            return VK_COMPARE_OP_EQUAL;
        case CompareFunction::less_equal:
            return VK_COMPARE_OP_LESS_OR_EQUAL;
        case CompareFunction::greater:
            return VK_COMPARE_OP_GREATER;
        case CompareFunction::not_equal:
            return VK_COMPARE_OP_NOT_EQUAL;
        case CompareFunction::greater_equal:
            return VK_COMPARE_OP_GREATER_OR_EQUAL;
        default:
            return VK_COMPARE_OP_ALWAYS;
    }
}

// The memory handle marks ownership: a state without memory leaves its image alone. This runs when
// the last shared reference goes, be it a Texture, a view or the entry in upload_keep. The
// allocation belongs to this one image, so it is freed whole.
TextureState::~TextureState() {
    if (memory) {
        core->vk.vkDestroyImage(core->device, image, nullptr);
        core->vk.vkFreeMemory(core->device, memory, nullptr);
    }
}

// The body runs before the members are released, so the texture and its core are still there, and
// the image can only be destroyed after this view.
TextureViewState::~TextureViewState() {
    if (view) texture->core->vk.vkDestroyImageView(texture->core->device, view, nullptr);
}

SamplerState::~SamplerState() {
    if (sampler) core->vk.vkDestroySampler(core->device, sampler, nullptr);
}

}  // namespace detail

namespace {

// Both transfer bits are set whatever the caller asked for, since create_texture itself clears
// every new image with a transfer command. A render attachment becomes a depth-stencil or a colour
// attachment by its format, and a stencil-only format counts as the former.
VkImageUsageFlags vk_usage(TextureUsage usage, TextureFormat format) {
    VkImageUsageFlags flags = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
    if (any(usage & TextureUsage::texture_binding)) flags |= VK_IMAGE_USAGE_SAMPLED_BIT;
    if (any(usage & TextureUsage::storage_binding)) flags |= VK_IMAGE_USAGE_STORAGE_BIT;
    if (any(usage & TextureUsage::render_attachment)) {
        flags |= has_depth_aspect(format) || has_stencil_aspect(format)
                     ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT
                     : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    }
    return flags;
}

// Lists the format features that the usage flags depend on. The transfer bits add nothing, so a
// texture with no other usage needs 0 and passes the check in create_texture for any mapped
// format.
VkFormatFeatureFlags needed_features(VkImageUsageFlags usage) {
    VkFormatFeatureFlags features = 0;
    if (usage & VK_IMAGE_USAGE_SAMPLED_BIT) features |= VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    if (usage & VK_IMAGE_USAGE_STORAGE_BIT) features |= VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    if (usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT)
        features |= VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
    if (usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) {
        features |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    }
    return features;
}

VkFilter to_vk(FilterMode mode) {
    return mode == FilterMode::linear ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
}

// Clamping to the edge is the fallback for any mode not listed.
VkSamplerAddressMode to_vk(AddressMode mode) {
    switch (mode) {
        case AddressMode::repeat:
            return VK_SAMPLER_ADDRESS_MODE_REPEAT;
        case AddressMode::mirror_repeat:
            return VK_SAMPLER_ADDRESS_MODE_MIRRORED_REPEAT;
        case AddressMode::clamp_to_border:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER;
        default:
            return VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
    }
}

}  // namespace

// Failures come in three kinds: invalid for a destroyed device or a bad descriptor, unsupported
// for a format or usage that the adapter lacks, and a driver error from Vulkan. The layout change
// and clear are only recorded here, not waited for.
Result<Texture> Device::create_texture(const TextureDescriptor& descriptor) const {
    // This comes first so that a device backed by another implementation never reaches the Vulkan
    // core below.
    if (state_->other) return state_->other->create_texture(descriptor);
    auto& core = state_->core;
    const auto& d = descriptor;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_texture '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    // The sizes, mip count and sample count go into VkImageCreateInfo below without further
    // checks, so this has to stay ahead of them.
    if (auto status = detail::check_texture_descriptor(d, core->limits); !status) {
        return status.error();
    }
    const VkFormat format = detail::to_vk(*core, d.format);
    if (format == VK_FORMAT_UNDEFINED) {
        return Error{ErrorKind::unsupported,
                     fmt::format("create_texture '{}': format {} is not supported", d.label,
                                 to_string(d.format))};
    }
    const VkImageUsageFlags usage = vk_usage(d.usage, d.format);
    VkFormatProperties properties{};
    core->instance_vk().vkGetPhysicalDeviceFormatProperties(core->adapter->physical, format,
                                                            &properties);
    // Compares with the full set instead of testing for non-zero, because one matching bit is not
    // enough: if sampling and storage are needed and only sampling is offered, the masked value
    // differs from the needed one and the call fails. The optimal tiling features are the right
    // ones to read as long as the image below uses optimal tiling.
    if ((properties.optimalTilingFeatures & needed_features(usage)) != needed_features(usage)) {
        return Error{ErrorKind::unsupported,
                     fmt::format("create_texture '{}': format {} does not support the usage",
                                 d.label, to_string(d.format))};
    }

    auto state = std::make_shared<TextureState>();
    // The destructor reaches Vulkan through core, so it must be set before the state owns any
    // memory.
    state->core = core;
    state->vk_format = format;
    state->descriptor = d;
    VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    info.imageType = d.dimension == TextureDimension::d1   ? VK_IMAGE_TYPE_1D
                     : d.dimension == TextureDimension::d3 ? VK_IMAGE_TYPE_3D
                                                           : VK_IMAGE_TYPE_2D;
    info.format = format;
    // The same split as in image_copy_region: a 2-D texture with 6 layers gets extent depth 1 and
    // arrayLayers 6, a 3-D texture 64 deep gets extent depth 64 and arrayLayers 1.
    const bool layered = d.dimension != TextureDimension::d3;
    info.extent = {d.size.width, d.size.height, layered ? 1 : d.size.depth_or_array_layers};
    info.mipLevels = d.mip_level_count;
    info.arrayLayers = layered ? d.size.depth_or_array_layers : 1;
    // Vulkan's sample count bits have the value of the count itself, 1 for one sample and 4 for
    // four, so a cast is enough.
    info.samples = static_cast<VkSampleCountFlagBits>(d.sample_count);
    info.tiling = VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Vulkan allows cube views only on images created with this flag, and create_view comes too
    // late to add it, so it is set by shape alone: 256 x 256 with 6 layers gets it, 256 x 128 with
    // 6 layers does not.
    if (layered && d.size.depth_or_array_layers >= 6 && d.size.width == d.size.height) {
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    }
    VkResult result =
        core->check(core->vk.vkCreateImage(core->device, &info, nullptr, &state->image));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateImage", result);
    VkMemoryRequirements requirements{};
    core->vk.vkGetImageMemoryRequirements(core->device, state->image, &requirements);
    auto memory = core->allocate(requirements, 0, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, nullptr);
    if (!memory) {
        // state->memory is still null, so the destructor would skip the image and it has to be
        // destroyed by hand.
        core->vk.vkDestroyImage(core->device, state->image, nullptr);
        return memory.error();
    }
    // From here on the state owns image and memory together, and a later early return, such as the
    // one for missing upload commands, frees both through the destructor.
    state->memory = memory.value();
    core->vk.vkBindImageMemory(core->device, state->image, state->memory, 0);
    core->set_label(VK_OBJECT_TYPE_IMAGE, reinterpret_cast<std::uint64_t>(state->image), d.label);

    // Every image rests in the general layout; WebGPU textures start zeroed.
    {
        // The lock is held over the whole recording and the push to upload_keep: the upload
        // commands are shared by users of the core, and Vulkan forbids recording into one command
        // buffer from two threads at once.
        std::lock_guard lock(core->mutex);
        auto commands = core->upload_commands();
        if (!commands) return commands.error();
        VkImageMemoryBarrier barrier{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
        // Nothing has used the new image yet, so there is no earlier access to wait for. The
        // undefined old layout lets the driver discard the contents, which is harmless because the
        // clear follows.
        barrier.srcAccessMask = 0;
        barrier.dstAccessMask = VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.oldLayout = VK_IMAGE_LAYOUT_UNDEFINED;
        barrier.newLayout = VK_IMAGE_LAYOUT_GENERAL;
        barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        barrier.image = state->image;
        // Covers every mip level and array layer, and both aspects of a combined format. The clear
        // reuses this range, so no part changes layout without also being zeroed.
        barrier.subresourceRange = {detail::aspects_of(d.format), 0, VK_REMAINING_MIP_LEVELS, 0,
                                    VK_REMAINING_ARRAY_LAYERS};
        core->vk.vkCmdPipelineBarrier(commands.value(), VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT,
                                      VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, 0, 0, nullptr, 0, nullptr,
                                      1, &barrier);
        const VkImageSubresourceRange range = barrier.subresourceRange;
        // Vulkan has separate clear commands for the two kinds of image, and the colour one may
        // not be used on depth or stencil formats. Depth starts at 0 here, not at the far value 1.
        if (has_depth_aspect(d.format) || has_stencil_aspect(d.format)) {
            VkClearDepthStencilValue zero{0.0f, 0};
            core->vk.vkCmdClearDepthStencilImage(commands.value(), state->image,
                                                 VK_IMAGE_LAYOUT_GENERAL, &zero, 1, &range);
        } else {
            // All members of this union are zero in every bit, so the same value serves float,
            // signed and unsigned formats.
            VkClearColorValue zero{};
            core->vk.vkCmdClearColorImage(commands.value(), state->image, VK_IMAGE_LAYOUT_GENERAL,
                                          &zero, 1, &range);
        }
        // Vulkan does not order a clear before later uses by itself. Without a barrier, commands
        // that follow could read the image before the zeros arrive.
        detail::full_barrier(*core, commands.value());
        // Keeps the image alive for the recorded commands even if the caller drops the Texture at
        // once. It must come before state is moved into the result below.
        core->upload_keep.push_back(state);
    }
    Texture texture;
    texture.state_ = std::move(state);
    return texture;
}

// This and the next two getters report the size of mip level 0; a view holds the size at its own
// base level.
Extent3d Texture::size() const { return state_->descriptor.size; }
std::uint32_t Texture::width() const { return state_->descriptor.size.width; }
std::uint32_t Texture::height() const { return state_->descriptor.size.height; }
std::uint32_t Texture::depth_or_array_layers() const {
    return state_->descriptor.size.depth_or_array_layers;
}
std::uint32_t Texture::mip_level_count() const { return state_->descriptor.mip_level_count; }
std::uint32_t Texture::sample_count() const { return state_->descriptor.sample_count; }
TextureDimension Texture::dimension() const { return state_->descriptor.dimension; }
TextureFormat Texture::format() const { return state_->descriptor.format; }
TextureUsage Texture::usage() const { return state_->descriptor.usage; }

// Only sets a flag, which every handle sharing this state sees and which create_view passes to
// resolve_view. The image and its memory stay until the last reference goes, so existing views
// keep a valid image.
void Texture::destroy() {
    if (state_->other) return state_->other->destroy();
    state_->destroyed = true;
}

Result<TextureView> Texture::create_view(const TextureViewDescriptor& descriptor) const {
    if (state_->other) return state_->other->create_view(*this, descriptor);
    const auto& t = state_->descriptor;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_view of '{}': {}", t.label, message));
    };
    // Format, dimension and the two counts are taken from the resolved result from here on, while
    // the base mip level and base layer still come from the descriptor.
    auto resolved = detail::resolve_view(t, state_->destroyed, descriptor);
    if (!resolved) return resolved.error();
    const auto [format, dimension, mips, layer_count] = resolved.value();
    VkImageViewType type = VK_IMAGE_VIEW_TYPE_2D;
    switch (dimension) {
        case TextureViewDimension::d1:
            type = VK_IMAGE_VIEW_TYPE_1D;
            break;
        case TextureViewDimension::d2_array:
            type = VK_IMAGE_VIEW_TYPE_2D_ARRAY;
            break;
        case TextureViewDimension::cube:
            type = VK_IMAGE_VIEW_TYPE_CUBE;
            break;
        case TextureViewDimension::cube_array:
            type = VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
            break;
        case TextureViewDimension::d3:
            type = VK_IMAGE_VIEW_TYPE_3D;
            break;
        default:
            break;
    }
    // Masks the aspects of the resolved format with the requested one. depth24plus_stencil8 with
    // stencil_only keeps just the stencil bit, while depth32float with stencil_only, or a colour
    // format with depth_only, ends at 0 and is refused below.
    VkImageAspectFlags aspects = detail::aspects_of(format);
    if (descriptor.aspect == TextureAspect::depth_only) aspects &= VK_IMAGE_ASPECT_DEPTH_BIT;
    if (descriptor.aspect == TextureAspect::stencil_only) aspects &= VK_IMAGE_ASPECT_STENCIL_BIT;
    if (aspects == 0) return fault("the texture has no such aspect");

    auto state = std::make_shared<TextureViewState>();
    // Shared ownership of the texture: the view's destructor goes through it to reach the device.
    state->texture = state_;
    state->format = format;
    state->dimension = dimension;
    state->base_mip = descriptor.base_mip_level;
    // Each level halves the size, rounding down, and stops at 1: a 16 x 4 texture viewed from
    // level 3 is 2 wide, and 4 >> 3 = 0 is raised to 1 high.
    state->width = std::max<std::uint32_t>(1, t.size.width >> descriptor.base_mip_level);
    state->height = std::max<std::uint32_t>(1, t.size.height >> descriptor.base_mip_level);
    VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    info.image = state_->image;
    info.viewType = type;
    // Uses the image's own Vulkan format, as Vulkan requires for an image created without the
    // mutable-format flag, which create_texture does not set. The resolved format is kept in the
    // state.
    info.format = state_->vk_format;
    info.subresourceRange = {aspects, descriptor.base_mip_level, mips, descriptor.base_array_layer,
                             layer_count};
    auto& core = *state_->core;
    const VkResult result =
        core.check(core.vk.vkCreateImageView(core.device, &info, nullptr, &state->view));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateImageView", result);
    core.set_label(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(state->view),
                   descriptor.label);
    TextureView view;
    view.state_ = std::move(state);
    return view;
}

// Makes a new handle on the same state, not a new image, so calling destroy on the result also
// marks the texture the view came from.
Texture TextureView::texture() const {
    Texture texture;
    texture.state_ = state_->texture;
    return texture;
}

Result<Sampler> Device::create_sampler(const SamplerDescriptor& d) const {
    if (state_->other) return state_->other->create_sampler(d);
    auto& core = state_->core;
    const auto fault = [&](std::string message) {
        return invalid(fmt::format("create_sampler '{}': {}", d.label, message));
    };
    if (core->is_destroyed()) return fault("the device is destroyed");
    if (auto status = detail::check_sampler_descriptor(d); !status) return status.error();
    VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
    info.magFilter = to_vk(d.mag_filter);
    info.minFilter = to_vk(d.min_filter);
    info.mipmapMode = d.mipmap_filter == MipmapFilterMode::linear ? VK_SAMPLER_MIPMAP_MODE_LINEAR
                                                                  : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    info.addressModeU = to_vk(d.address_mode_u);
    info.addressModeV = to_vk(d.address_mode_v);
    info.addressModeW = to_vk(d.address_mode_w);
    info.minLod = d.lod_min_clamp;
    info.maxLod = d.lod_max_clamp;
    // Vulkan forbids anisotropy when the device feature is missing, so the request is then dropped
    // silently instead of failing. With the feature, a clamp of 32 becomes 16 and a clamp of 4
    // stays 4; a clamp of 1 turns anisotropy off.
    const bool anisotropy = d.anisotropy_clamp > 1 && core->adapter->vk_features.samplerAnisotropy;
    info.anisotropyEnable = anisotropy;
    info.maxAnisotropy = anisotropy ? std::min<float>(d.anisotropy_clamp, 16.0f) : 1.0f;
    // An undefined compare function means an ordinary sampler, and any other, always included,
    // makes a comparison sampler.
    info.compareEnable = d.compare != CompareFunction::undefined;
    info.compareOp = detail::to_vk(d.compare);
    // Vulkan reads this colour only for coordinates that use clamp_to_border, so the transparent
    // black default has no effect on other samplers.
    switch (d.border_color) {
        case SamplerBorderColor::opaque_black:
            info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_BLACK;
            break;
        case SamplerBorderColor::opaque_white:
            info.borderColor = VK_BORDER_COLOR_FLOAT_OPAQUE_WHITE;
            break;
        default:
            info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
            break;
    }
    auto state = std::make_shared<SamplerState>();
    state->core = core;
    state->comparison = info.compareEnable;
    // One linear filter of the three is enough: nearest magnification and minification with linear
    // mipmapping still counts as filtering, because it blends two levels.
    state->filtering = d.mag_filter == FilterMode::linear || d.min_filter == FilterMode::linear ||
                       d.mipmap_filter == MipmapFilterMode::linear;
    const VkResult result =
        core->check(core->vk.vkCreateSampler(core->device, &info, nullptr, &state->sampler));
    if (result != VK_SUCCESS) return detail::driver_error("vkCreateSampler", result);
    core->set_label(VK_OBJECT_TYPE_SAMPLER, reinterpret_cast<std::uint64_t>(state->sampler),
                    d.label);
    Sampler sampler;
    sampler.state_ = std::move(state);
    return sampler;
}

}  // namespace kavrel::gpu
