// Names of the layer's enumerations and the aspect and colour-encoding tests of formats.

#include "gpu/types.hpp"

namespace kavrel::gpu {

// The switch names the BC, ETC2 and plain 8-bit sRGB formats one by one; the ASTC formats are
// recognised by their position in the enumeration instead.
bool is_srgb(TextureFormat format) {
    switch (format) {
        case TextureFormat::rgba8unorm_srgb:
        case TextureFormat::bgra8unorm_srgb:
        case TextureFormat::bc1_rgba_unorm_srgb:
        case TextureFormat::bc2_rgba_unorm_srgb:
        case TextureFormat::bc3_rgba_unorm_srgb:
        case TextureFormat::bc7_rgba_unorm_srgb:
        case TextureFormat::etc2_rgb8unorm_srgb:
        case TextureFormat::etc2_rgb8a1unorm_srgb:
        case TextureFormat::etc2_rgba8unorm_srgb:
            return true;
        default:
            // Leaves the switch rather than returning false, so that the ASTC formats reach the
            // range test below.
            break;
    }
    // The ASTC formats alternate unorm and unorm-srgb from astc-4x4-unorm on.
    const auto first = static_cast<std::uint32_t>(TextureFormat::astc_4x4_unorm);
    const auto last = static_cast<std::uint32_t>(TextureFormat::astc_12x12_unorm_srgb);
    const auto value = static_cast<std::uint32_t>(format);
    // The bounds are tested before the subtraction, which is unsigned and would wrap for a format
    // ahead of the range. astc_4x4_unorm has distance 0 and gives false; the enumerator after it
    // has distance 1 and gives true. A format inserted into this range must keep the pairs intact,
    // or the answer flips for the ones behind it.
    return value >= first && value <= last && (value - first) % 2 == 1;
}

// A combined format such as depth24plus_stencil8 is true here and in has_stencil_aspect as well,
// so the two tests do not exclude each other. A new depth format must be added by hand, because
// the default case answers false for it.
bool has_depth_aspect(TextureFormat format) {
    switch (format) {
        case TextureFormat::depth16unorm:
        case TextureFormat::depth24plus:
        case TextureFormat::depth24plus_stencil8:
        case TextureFormat::depth32float:
        case TextureFormat::depth32float_stencil8:
            return true;
        default:
            return false;
    }
}

// stencil8 is the one format listed here that has no depth aspect. As in has_depth_aspect, colour
// formats and undefined fall to the default case.
bool has_stencil_aspect(TextureFormat format) {
    switch (format) {
        case TextureFormat::stencil8:
        case TextureFormat::depth24plus_stencil8:
        case TextureFormat::depth32float_stencil8:
            return true;
        default:
            return false;
    }
}

// The returned views point at string literals and stay valid for the whole run. There is no
// default case, so a compiler that warns about incomplete switches can point out a backend without
// a name.
std::string_view to_string(Backend backend) {
    switch (backend) {
        case Backend::noop:
            return "Noop";
        case Backend::vulkan:
            return "Vulkan";
        case Backend::metal:
            return "Metal";
        case Backend::dx12:
            return "Dx12";
        case Backend::gl:
            return "Gl";
        case Backend::browser_webgpu:
            return "BrowserWebGpu";
    }
    // Reached only by a value that matches no case, such as a number cast to the enumeration.
    return "Unknown";
}

std::string_view to_string(DeviceType type) {
    switch (type) {
        case DeviceType::other:
            return "Other";
        case DeviceType::integrated_gpu:
            return "IntegratedGpu";
        case DeviceType::discrete_gpu:
            return "DiscreteGpu";
        case DeviceType::virtual_gpu:
            return "VirtualGpu";
        case DeviceType::cpu:
            return "Cpu";
    }
    return "Unknown";
}

// The names come from the same list macro that supplies the formats, so a format and its text are
// kept in one place. undefined is not produced by the list and has its own case; a second one from
// the list would be a duplicate case and fail to compile.
std::string_view to_string(TextureFormat format) {
    switch (format) {
        case TextureFormat::undefined:
            return "undefined";
#define KAVREL_GPU_FORMAT_NAME(name, text) \
    case TextureFormat::name:              \
        return text;
            KAVREL_GPU_TEXTURE_FORMATS(KAVREL_GPU_FORMAT_NAME)
#undef KAVREL_GPU_FORMAT_NAME
    }
    // Lower case here, while the other overloads fall back to "Unknown"; code that compares the
    // text must allow for the difference.
    return "unknown";
}

std::string_view to_string(PresentMode mode) {
    switch (mode) {
        case PresentMode::auto_vsync:
            return "AutoVsync";
        case PresentMode::auto_no_vsync:
            return "AutoNoVsync";
        case PresentMode::fifo:
            return "Fifo";
        case PresentMode::fifo_relaxed:
            return "FifoRelaxed";
        case PresentMode::immediate:
            return "Immediate";
        case PresentMode::mailbox:
            return "Mailbox";
    }
    return "Unknown";
}

std::string_view to_string(CompositeAlphaMode mode) {
    switch (mode) {
        // The enumerator cannot be called auto, which is a C++ keyword, so its text differs from
        // its name.
        case CompositeAlphaMode::automatic:
            return "Auto";
        case CompositeAlphaMode::opaque:
            return "Opaque";
        case CompositeAlphaMode::premultiplied:
            // The inner capital is part of the text, as in "PostMultiplied" below, although the
            // enumerators are written as one word.
            return "PreMultiplied";
        case CompositeAlphaMode::postmultiplied:
            return "PostMultiplied";
        case CompositeAlphaMode::inherit:
            return "Inherit";
    }
    return "Unknown";
}

std::string_view to_string(SurfaceStatus status) {
    switch (status) {
        case SurfaceStatus::undefined:
            return "Undefined";
        case SurfaceStatus::success:
            return "Success";
        case SurfaceStatus::suboptimal:
            return "Suboptimal";
        case SurfaceStatus::timeout:
            return "Timeout";
        case SurfaceStatus::occluded:
            return "Occluded";
        case SurfaceStatus::outdated:
            return "Outdated";
        case SurfaceStatus::lost:
            return "Lost";
        case SurfaceStatus::validation:
            return "Validation";
    }
    return "Unknown";
}

// Only destroyed has a text of its own; any other reason, including a value outside the
// enumeration, becomes "Unknown".
std::string_view to_string(DeviceLostReason reason) {
    return reason == DeviceLostReason::destroyed ? "Destroyed" : "Unknown";
}

std::string_view to_string(PowerPreference preference) {
    switch (preference) {
        // none is a preference with a name, not a missing value, and stays distinct from the
        // "Unknown" fallback.
        case PowerPreference::none:
            return "None";
        case PowerPreference::low_power:
            return "LowPower";
        case PowerPreference::high_performance:
            return "HighPerformance";
    }
    return "Unknown";
}

}  // namespace kavrel::gpu
