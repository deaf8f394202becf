/*
 * Gives the GPU layer the plain value types that its descriptors, handles and back ends exchange,
 * with no driver headers needed. Choices are scoped enumerations; sets are 32-bit scoped
 * enumerations that gain their operators when KAVREL_GPU_FLAGS is expanded right after the
 * definition. The texture formats come from one X-macro list, which pairs each enumerator with its
 * printed name so that the two can be kept together. Numeric values are the layer's own, so a back
 * end has to translate them unless a driver's numbering is known to agree. The to_string overloads
 * at the end turn values into text for people, chosen by argument type.
 */
#pragma once
// Enumerations, bit sets and small value types of the GPU layer, with WebGPU's names.
// Every enumeration keeps 0 for "undefined" or for its default; to_string gives the name the
// layer prints in its diagnostics.

#include <cstdint>
#include <string_view>

namespace kavrel::gpu {

// Bit-set operators for the flag enumerations below.
#define KAVREL_GPU_FLAGS(Type)                                                                     \
    constexpr Type operator|(Type a, Type b) {                                                     \
        return static_cast<Type>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));   \
    }                                                                                              \
    constexpr Type operator&(Type a, Type b) {                                                     \
        return static_cast<Type>(static_cast<std::uint32_t>(a) & static_cast<std::uint32_t>(b));   \
    }                                                                                              \
    constexpr Type operator~(Type a) { return static_cast<Type>(~static_cast<std::uint32_t>(a)); } \
    constexpr Type& operator|=(Type& a, Type b) { return a = a | b; }                              \
    constexpr Type& operator&=(Type& a, Type b) { return a = a & b; }                              \
    constexpr bool any(Type a) { return static_cast<std::uint32_t>(a) != 0; }                      \
    constexpr bool contains(Type set, Type bits) { return (set & bits) == bits; }

// ---- Back ends, instance flags, adapters ----

// One back end. Vulkan and, on Windows, Direct3D 12 are real; the others yield no adapters.
enum class Backend : std::uint8_t { noop = 0, vulkan, metal, dx12, gl, browser_webgpu };

// A set of back ends.
enum class Backends : std::uint32_t {
    // Bit positions repeat the numeric values of Backend, because backend_bit() shifts by that
    // value. Adding or reordering a back end in one enumeration must be matched in the other.
    none = 0,
    noop = 1u << 0,
    vulkan = 1u << 1,
    metal = 1u << 2,
    dx12 = 1u << 3,
    gl = 1u << 4,
    browser_webgpu = 1u << 5,
    // Evaluates to 2 | 4 | 8 | 32 = 46; noop and gl are left out.
    primary = vulkan | metal | dx12 | browser_webgpu,  // the back ends of first choice
    secondary = gl,                                    // down-level back ends
    // Evaluates to 1 | 46 | 16 = 63. It is built from the two groups, so a new back end joins it
    // only by being added to primary or secondary, or here.
    all = noop | primary | secondary,
};
// contains() wants all the bits asked for: contains(primary, vulkan | gl) is false, since 46 & 18
// is 2, while any(primary & (vulkan | gl)) is true. An empty request is contained in every set.
// The operator ~ flips all 32 bits, named or not, so mask its result with the known bits before
// comparing it.
KAVREL_GPU_FLAGS(Backends)

// The set holding one back end.
constexpr Backends backend_bit(Backend backend) {
    // Example: dx12 is 3, so 1u << 3 gives 8, which is Backends::dx12. Both casts are needed
    // because scoped enumerations don't convert to or from integers by themselves.
    return static_cast<Backends>(1u << static_cast<std::uint32_t>(backend));
}

// Instance flags; the release set holds only validation_indirect_call.
enum class InstanceFlags : std::uint32_t {
    none = 0,
    debug = 1u << 0,                        // debug labels and driver messages
    validation = 1u << 1,                   // the driver's validation layer, when installed
    discard_labels = 1u << 2,               // do not pass labels to the driver
    allow_noncompliant_adapters = 1u << 3,  // list adapters below the layer's minimum
    gpu_based_validation = 1u << 4,         // the validation layer's GPU-assisted checks
    validation_indirect_call = 1u << 5,     // validate indirect draw arguments
    strict_webgpu_compliance = 1u << 6,     // refuse what WebGPU itself would refuse
    release = validation_indirect_call,
    // Evaluates to 1 | 2 | 32 = 35, so it includes the whole release set. GPU-assisted checks are
    // not part of it and must be added with |.
    debugging = debug | validation | validation_indirect_call,
};
KAVREL_GPU_FLAGS(InstanceFlags)

enum class PowerPreference : std::uint8_t { none = 0, low_power, high_performance };

// The numbers are no ranking: cpu has the highest value, so choosing an adapter by comparing them
// would prefer it over a discrete GPU.
enum class DeviceType : std::uint8_t { other = 0, integrated_gpu, discrete_gpu, virtual_gpu, cpu };

// Optional device features; the layer's devices need none.
enum class Features : std::uint32_t {
    none = 0,
    // Shares its name with a TextureFormat enumerator; both being scoped keeps the feature and the
    // format apart.
    depth32float_stencil8 = 1u << 0,
    texture_compression_bc = 1u << 1,
    texture_compression_etc2 = 1u << 2,
    texture_compression_astc = 1u << 3,
    float32_filterable = 1u << 4,
};
KAVREL_GPU_FLAGS(Features)

enum class MemoryHints : std::uint8_t { performance = 0, memory_usage };

// ---- Textures ----

// Every WebGPU texture format, by name (X(enumerator, "webgpu-name")).
// clang-format off
#define KAVREL_GPU_TEXTURE_FORMATS(X) \
    X(r8unorm, "r8unorm") \
    X(r8snorm, "r8snorm") \
    X(r8uint, "r8uint") \
    X(r8sint, "r8sint") \
    X(r16uint, "r16uint") \
    X(r16sint, "r16sint") \
    X(r16float, "r16float") \
    X(rg8unorm, "rg8unorm") \
    X(rg8snorm, "rg8snorm") \
    X(rg8uint, "rg8uint") \
    X(rg8sint, "rg8sint") \
    X(r32float, "r32float") \
    X(r32uint, "r32uint") \
    X(r32sint, "r32sint") \
    X(rg16uint, "rg16uint") \
    X(rg16sint, "rg16sint") \
    X(rg16float, "rg16float") \
    X(rgba8unorm, "rgba8unorm") \
    X(rgba8unorm_srgb, "rgba8unorm-srgb") \
    X(rgba8snorm, "rgba8snorm") \
    X(rgba8uint, "rgba8uint") \
    X(rgba8sint, "rgba8sint") \
    X(bgra8unorm, "bgra8unorm") \
    X(bgra8unorm_srgb, "bgra8unorm-srgb") \
    X(rgb10a2uint, "rgb10a2uint") \
    X(rgb10a2unorm, "rgb10a2unorm") \
    X(rg11b10ufloat, "rg11b10ufloat") \
    X(rgb9e5ufloat, "rgb9e5ufloat") \
    X(rg32float, "rg32float") \
    X(rg32uint, "rg32uint") \
    X(rg32sint, "rg32sint") \
    X(rgba16uint, "rgba16uint") \
    X(rgba16sint, "rgba16sint") \
    X(rgba16float, "rgba16float") \
    X(rgba32float, "rgba32float") \
    X(rgba32uint, "rgba32uint") \
    X(rgba32sint, "rgba32sint") \
    X(stencil8, "stencil8") \
    X(depth16unorm, "depth16unorm") \
    X(depth24plus, "depth24plus") \
    X(depth24plus_stencil8, "depth24plus-stencil8") \
    X(depth32float, "depth32float") \
    X(depth32float_stencil8, "depth32float-stencil8") \
    X(bc1_rgba_unorm, "bc1-rgba-unorm") \
    X(bc1_rgba_unorm_srgb, "bc1-rgba-unorm-srgb") \
    X(bc2_rgba_unorm, "bc2-rgba-unorm") \
    X(bc2_rgba_unorm_srgb, "bc2-rgba-unorm-srgb") \
    X(bc3_rgba_unorm, "bc3-rgba-unorm") \
    X(bc3_rgba_unorm_srgb, "bc3-rgba-unorm-srgb") \
    X(bc4_r_unorm, "bc4-r-unorm") \
    X(bc4_r_snorm, "bc4-r-snorm") \
    X(bc5_rg_unorm, "bc5-rg-unorm") \
    X(bc5_rg_snorm, "bc5-rg-snorm") \
    X(bc6h_rgb_ufloat, "bc6h-rgb-ufloat") \
    X(bc6h_rgb_float, "bc6h-rgb-float") \
    X(bc7_rgba_unorm, "bc7-rgba-unorm") \
    X(bc7_rgba_unorm_srgb, "bc7-rgba-unorm-srgb") \
    X(etc2_rgb8unorm, "etc2-rgb8unorm") \
    X(etc2_rgb8unorm_srgb, "etc2-rgb8unorm-srgb") \
    X(etc2_rgb8a1unorm, "etc2-rgb8a1unorm") \
    X(etc2_rgb8a1unorm_srgb, "etc2-rgb8a1unorm-srgb") \
    X(etc2_rgba8unorm, "etc2-rgba8unorm") \
    X(etc2_rgba8unorm_srgb, "etc2-rgba8unorm-srgb") \
    X(eac_r11unorm, "eac-r11unorm") \
    X(eac_r11snorm, "eac-r11snorm") \
    X(eac_rg11unorm, "eac-rg11unorm") \
    X(eac_rg11snorm, "eac-rg11snorm") \
    X(astc_4x4_unorm, "astc-4x4-unorm") \
    X(astc_4x4_unorm_srgb, "astc-4x4-unorm-srgb") \
    X(astc_5x4_unorm, "astc-5x4-unorm") \
    X(astc_5x4_unorm_srgb, "astc-5x4-unorm-srgb") \
    X(astc_5x5_unorm, "astc-5x5-unorm") \
    X(astc_5x5_unorm_srgb, "astc-5x5-unorm-srgb") \
    X(astc_6x5_unorm, "astc-6x5-unorm") \
    X(astc_6x5_unorm_srgb, "astc-6x5-unorm-srgb") \
    X(astc_6x6_unorm, "astc-6x6-unorm") \
    X(astc_6x6_unorm_srgb, "astc-6x6-unorm-srgb") \
    X(astc_8x5_unorm, "astc-8x5-unorm") \
    X(astc_8x5_unorm_srgb, "astc-8x5-unorm-srgb") \
    X(astc_8x6_unorm, "astc-8x6-unorm") \
    X(astc_8x6_unorm_srgb, "astc-8x6-unorm-srgb") \
    X(astc_8x8_unorm, "astc-8x8-unorm") \
    X(astc_8x8_unorm_srgb, "astc-8x8-unorm-srgb") \
    X(astc_10x5_unorm, "astc-10x5-unorm") \
    X(astc_10x5_unorm_srgb, "astc-10x5-unorm-srgb") \
    X(astc_10x6_unorm, "astc-10x6-unorm") \
    X(astc_10x6_unorm_srgb, "astc-10x6-unorm-srgb") \
    X(astc_10x8_unorm, "astc-10x8-unorm") \
    X(astc_10x8_unorm_srgb, "astc-10x8-unorm-srgb") \
    X(astc_10x10_unorm, "astc-10x10-unorm") \
    X(astc_10x10_unorm_srgb, "astc-10x10-unorm-srgb") \
    X(astc_12x10_unorm, "astc-12x10-unorm") \
    X(astc_12x10_unorm_srgb, "astc-12x10-unorm-srgb") \
    X(astc_12x12_unorm, "astc-12x12-unorm") \
    X(astc_12x12_unorm_srgb, "astc-12x12-unorm-srgb")
// clang-format on

enum class TextureFormat : std::uint32_t {
    // Written by hand because it is not in the list; the listed formats then count up from 1
    // (r8unorm is 1, r8snorm is 2). Inserting a format in the middle renumbers those after it.
    undefined = 0,
// Keeps the enumerator and drops the text. The comma left after the last format is allowed in an
// enumerator list.
#define KAVREL_GPU_FORMAT_ENUMERATOR(name, text) name,
    KAVREL_GPU_TEXTURE_FORMATS(KAVREL_GPU_FORMAT_ENUMERATOR)
#undef KAVREL_GPU_FORMAT_ENUMERATOR
};

// True for the formats whose colour channels the GPU encodes and decodes as sRGB.
bool is_srgb(TextureFormat format);
// True for formats with a depth aspect, and for formats with a stencil aspect.
bool has_depth_aspect(TextureFormat format);
// Independent of the depth test: in WebGPU depth24plus_stencil8 has both aspects, stencil8 has
// only this one and depth32float has only depth.
bool has_stencil_aspect(TextureFormat format);

// Bits are not shared with BufferUsage: copy_src is 1 here and 4 there. The separate types stop
// one from being passed as the other.
enum class TextureUsage : std::uint32_t {
    none = 0,
    copy_src = 1u << 0,
    copy_dst = 1u << 1,
    texture_binding = 1u << 2,
    storage_binding = 1u << 3,
    render_attachment = 1u << 4,
};
KAVREL_GPU_FLAGS(TextureUsage)

enum class TextureDimension : std::uint8_t { d2 = 0, d1, d3 };
// Not interchangeable with TextureDimension by a cast: d2 is 0 there and 2 here, where 0 means
// that no dimension was chosen.
enum class TextureViewDimension : std::uint8_t {
    undefined = 0,
    d1,
    d2,
    d2_array,
    cube,
    cube_array,
    d3
};
enum class TextureAspect : std::uint8_t { all = 0, stencil_only, depth_only };

// ---- Samplers ----

enum class AddressMode : std::uint8_t { clamp_to_edge = 0, repeat, mirror_repeat, clamp_to_border };
enum class FilterMode : std::uint8_t { nearest = 0, linear };
enum class MipmapFilterMode : std::uint8_t { nearest = 0, linear };
// With undefined at 0, the values equal Direct3D 12's comparison functions but are one above
// Vulkan's: less is 2 here and 1 in Vulkan.
enum class CompareFunction : std::uint8_t {
    undefined = 0,
    never,
    less,
    equal,
    less_equal,
    greater,
    not_equal,
    greater_equal,
    always
};
// Matters only where an address mode is clamp_to_border; the other modes never sample a border.
enum class SamplerBorderColor : std::uint8_t {
    none = 0,
    transparent_black,
    opaque_black,
    opaque_white
};

// ---- Buffers ----

enum class BufferUsage : std::uint32_t {
    none = 0,
    // WebGPU lets map_read be combined only with copy_dst, and map_write only with copy_src.
    map_read = 1u << 0,
    map_write = 1u << 1,
    copy_src = 1u << 2,
    copy_dst = 1u << 3,
    index = 1u << 4,
    vertex = 1u << 5,
    uniform = 1u << 6,
    storage = 1u << 7,
    indirect = 1u << 8,
};
KAVREL_GPU_FLAGS(BufferUsage)

enum class MapMode : std::uint8_t { read = 1, write = 2 };
// In WebGPU a map request moves a buffer from unmapped to pending, its completion to mapped, and
// unmapping back to unmapped. A buffer must be unmapped when work using it is submitted.
enum class MapState : std::uint8_t { unmapped = 0, pending, mapped };

// Stands for "the rest of the buffer" in sizes.
inline constexpr std::uint64_t whole_size = ~std::uint64_t{0};

// ---- Binding ----

enum class ShaderStages : std::uint32_t {
    // Vulkan's stage bits differ (fragment is 2 here and 16 there), so a set must be translated
    // bit by bit.
    none = 0,
    vertex = 1u << 0,
    fragment = 1u << 1,
    compute = 1u << 2,
};
KAVREL_GPU_FLAGS(ShaderStages)

enum class BufferBindingType : std::uint8_t { undefined = 0, uniform, storage, read_only_storage };
enum class SamplerBindingType : std::uint8_t {
    undefined = 0,
    filtering,
    non_filtering,
    comparison
};
// WebGPU refuses to pair a float_unfilterable texture with a filtering sampler, which is why the
// two float kinds are separate.
enum class TextureSampleType : std::uint8_t {
    undefined = 0,
    float_filterable,
    float_unfilterable,
    depth,
    sint,
    uint
};
enum class StorageTextureAccess : std::uint8_t { undefined = 0, write_only, read_only, read_write };

// ---- Pipelines ----

enum class VertexFormat : std::uint8_t {
    // The suffix is the component count, so float32x3 takes 12 bytes. The unorm formats reach the
    // shader as floats (byte 255 becomes 1.0), the uint ones as integers (255 stays 255).
    undefined = 0,
    uint8x2,
    uint8x4,
    unorm8x2,
    unorm8x4,
    uint16x2,
    uint16x4,
    float16x2,
    float16x4,
    float32,
    float32x2,
    float32x3,
    float32x4,
    uint32,
    uint32x2,
    uint32x3,
    uint32x4,
    sint32,
    sint32x2,
    sint32x3,
    sint32x4
};
enum class VertexStepMode : std::uint8_t { vertex = 0, instance };
// Six vertices make two triangles as a list and four as a strip.
enum class PrimitiveTopology : std::uint8_t {
    triangle_list = 0,
    triangle_strip,
    line_list,
    line_strip,
    point_list
};
// In WebGPU a strip pipeline needs its index format for indexed draws, since the restart value
// depends on the width: 0xFFFF or 0xFFFFFFFF. List topologies leave it undefined.
enum class IndexFormat : std::uint8_t { undefined = 0, uint16, uint32 };
enum class FrontFace : std::uint8_t { ccw = 0, cw };
enum class CullMode : std::uint8_t { none = 0, front, back };
enum class PolygonMode : std::uint8_t { fill = 0, line, point };
// Clamp and wrap differ only at the ends: on an 8-bit stencil, incrementing 255 gives 255 with
// clamp and 0 with wrap; decrementing 0 gives 0 or 255.
enum class StencilOperation : std::uint8_t {
    keep = 0,
    zero,
    replace,
    invert,
    increment_clamp,
    decrement_clamp,
    increment_wrap,
    decrement_wrap
};
// Premultiplied colour is usually blended with one and one_minus_src_alpha: source 0.5 at alpha
// 0.5 over 1.0 gives 0.5 + 1.0 * 0.5 = 1.0. The constant factors read the pass's blend constant.
enum class BlendFactor : std::uint8_t {
    zero = 0,
    one,
    src,
    one_minus_src,
    src_alpha,
    one_minus_src_alpha,
    dst,
    one_minus_dst,
    dst_alpha,
    one_minus_dst_alpha,
    src_alpha_saturated,
    constant,
    one_minus_constant
};
// subtract is source minus destination, reverse_subtract the opposite. WebGPU requires both
// factors to be one for min and max.
enum class BlendOperation : std::uint8_t { add = 0, subtract, reverse_subtract, min, max };
enum class ColorWrites : std::uint32_t {
    none = 0,
    red = 1,
    green = 2,
    blue = 4,
    alpha = 8,
    // Equals 1 | 2 | 4 | 8. To leave out alpha, write all & ~alpha, which is 7; ~alpha alone also
    // sets the unnamed high bits.
    all = 15
};
KAVREL_GPU_FLAGS(ColorWrites)

// ---- Render passes ----

enum class LoadOp : std::uint8_t { undefined = 0, clear, load };
// undefined is for an aspect the attachment lacks, such as stencil on a depth-only format.
enum class StoreOp : std::uint8_t { undefined = 0, store, discard };

// ---- Surfaces ----

// How frames are presented (this order is fixed).
enum class PresentMode : std::uint32_t {
    // fifo and fifo_relaxed happen to have Vulkan's values, but immediate and mailbox do not (4
    // and 5 here, 0 and 1 there), so a cast would work for some modes only.
    auto_vsync = 0,
    auto_no_vsync,
    fifo,
    fifo_relaxed,
    immediate,
    mailbox
};
enum class CompositeAlphaMode : std::uint8_t {
    // Not named auto because that is a C++ keyword; it prints as "Auto".
    automatic = 0,
    opaque,
    // Half-transparent white is (0.5, 0.5, 0.5, 0.5) here and (1, 1, 1, 0.5) when postmultiplied.
    premultiplied,
    postmultiplied,
    inherit
};

// The outcome of asking a surface for its next frame.
enum class SurfaceStatus : std::uint8_t {
    undefined = 0,
    success,
    suboptimal,
    timeout,
    occluded,
    outdated,
    lost,
    validation
};

// ---- Device loss ----

enum class DeviceLostReason : std::uint8_t { unknown = 0, destroyed };

// ---- Small values ----

struct Extent3d {
    std::uint32_t width = 1;
    std::uint32_t height = 1;
    // One field with two meanings: depth slices for a d3 texture, array layers for a d2 one. The
    // default of 1 keeps a partly filled extent from being empty.
    std::uint32_t depth_or_array_layers = 1;
    friend bool operator==(const Extent3d&, const Extent3d&) = default;
};

struct Origin3d {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t z = 0;
    friend bool operator==(const Origin3d&, const Origin3d&) = default;
};

// Doubles hold every 32-bit integer exactly, so clear values for integer formats fit too. The
// default is transparent black.
struct Color {
    double r = 0, g = 0, b = 0, a = 0;
};

// ---- Names ----

std::string_view to_string(
    Backend backend);  // "Noop", "Vulkan", "Metal", "Dx12", "Gl", "BrowserWebGpu"
std::string_view to_string(
    DeviceType type);  // "Other", "IntegratedGpu", "DiscreteGpu", "VirtualGpu", "Cpu"
// Hyphens replace some underscores, so the text is not the enumerator's spelling: rgba8unorm_srgb
// gives "rgba8unorm-srgb".
std::string_view to_string(TextureFormat format);        // WebGPU's name, "undefined" for undefined
std::string_view to_string(PresentMode mode);            // "AutoVsync", "AutoNoVsync", "Fifo", ...
std::string_view to_string(CompositeAlphaMode mode);     // "Auto", "Opaque", "PreMultiplied", ...
std::string_view to_string(SurfaceStatus status);        // "Success", "Suboptimal", "Timeout", ...
std::string_view to_string(DeviceLostReason reason);     // "Unknown", "Destroyed"
std::string_view to_string(PowerPreference preference);  // "None", "LowPower", "HighPerformance"

}  // namespace kavrel::gpu
