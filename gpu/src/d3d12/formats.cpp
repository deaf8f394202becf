// Direct3D 12's formats and comparison functions for the layer's.

#include "d3d12/objects.hpp"

namespace kavrel::gpu::d3d12 {

// Maps the layer's texture, vertex and comparison enums to Direct3D 12 values through plain
// switches that share no state. to_dxgi is the base table: resource_format_of and
// sampled_format_of switch on its result, not on the layer's format, so a new depth mapping here
// reaches them too. For a depth texture that shaders also read, the three results belong together:
// a typeless format for the resource, the typed depth format from this function, and a readable
// format for the shader view. DXGI_FORMAT_UNKNOWN means no match, and both helpers pass it through
// unchanged.
DXGI_FORMAT to_dxgi(TextureFormat format) {
    switch (format) {
        case TextureFormat::r8unorm:
            return DXGI_FORMAT_R8_UNORM;
        case TextureFormat::r8snorm:
            return DXGI_FORMAT_R8_SNORM;
        case TextureFormat::r8uint:
            return DXGI_FORMAT_R8_UINT;
        case TextureFormat::r8sint:
            return DXGI_FORMAT_R8_SINT;
        case TextureFormat::r16uint:
            return DXGI_FORMAT_R16_UINT;
        case TextureFormat::r16sint:
            return DXGI_FORMAT_R16_SINT;
        case TextureFormat::r16float:
            return DXGI_FORMAT_R16_FLOAT;
        case TextureFormat::rg8unorm:
            return DXGI_FORMAT_R8G8_UNORM;
        case TextureFormat::rg8snorm:
            return DXGI_FORMAT_R8G8_SNORM;
        case TextureFormat::rg8uint:
            return DXGI_FORMAT_R8G8_UINT;
        case TextureFormat::rg8sint:
            return DXGI_FORMAT_R8G8_SINT;
        case TextureFormat::r32float:
            return DXGI_FORMAT_R32_FLOAT;
        case TextureFormat::r32uint:
            return DXGI_FORMAT_R32_UINT;
        case TextureFormat::r32sint:
            return DXGI_FORMAT_R32_SINT;
        case TextureFormat::rg16uint:
            return DXGI_FORMAT_R16G16_UINT;
        case TextureFormat::rg16sint:
            return DXGI_FORMAT_R16G16_SINT;
        case TextureFormat::rg16float:
            return DXGI_FORMAT_R16G16_FLOAT;
        case TextureFormat::rgba8unorm:
            return DXGI_FORMAT_R8G8B8A8_UNORM;
        case TextureFormat::rgba8unorm_srgb:
            return DXGI_FORMAT_R8G8B8A8_UNORM_SRGB;
        case TextureFormat::rgba8snorm:
            return DXGI_FORMAT_R8G8B8A8_SNORM;
        case TextureFormat::rgba8uint:
            return DXGI_FORMAT_R8G8B8A8_UINT;
        case TextureFormat::rgba8sint:
            return DXGI_FORMAT_R8G8B8A8_SINT;
        case TextureFormat::bgra8unorm:
            return DXGI_FORMAT_B8G8R8A8_UNORM;
        case TextureFormat::bgra8unorm_srgb:
            return DXGI_FORMAT_B8G8R8A8_UNORM_SRGB;
        case TextureFormat::rgb10a2uint:
            return DXGI_FORMAT_R10G10B10A2_UINT;
        case TextureFormat::rgb10a2unorm:
            return DXGI_FORMAT_R10G10B10A2_UNORM;
        case TextureFormat::rg11b10ufloat:
            return DXGI_FORMAT_R11G11B10_FLOAT;
        case TextureFormat::rgb9e5ufloat:
            return DXGI_FORMAT_R9G9B9E5_SHAREDEXP;
        case TextureFormat::rg32float:
            return DXGI_FORMAT_R32G32_FLOAT;
        case TextureFormat::rg32uint:
            return DXGI_FORMAT_R32G32_UINT;
        case TextureFormat::rg32sint:
            return DXGI_FORMAT_R32G32_SINT;
        case TextureFormat::rgba16uint:
            return DXGI_FORMAT_R16G16B16A16_UINT;
        case TextureFormat::rgba16sint:
            return DXGI_FORMAT_R16G16B16A16_SINT;
        case TextureFormat::rgba16float:
            return DXGI_FORMAT_R16G16B16A16_FLOAT;
        case TextureFormat::rgba32float:
            return DXGI_FORMAT_R32G32B32A32_FLOAT;
        case TextureFormat::rgba32uint:
            return DXGI_FORMAT_R32G32B32A32_UINT;
        case TextureFormat::rgba32sint:
            return DXGI_FORMAT_R32G32B32A32_SINT;
        // DXGI has no stencil-only format, so stencil8 shares the combined one and its texels
        // carry 24 depth bits as well.
        case TextureFormat::stencil8:
        case TextureFormat::depth24plus_stencil8:
            return DXGI_FORMAT_D24_UNORM_S8_UINT;
        case TextureFormat::depth16unorm:
            return DXGI_FORMAT_D16_UNORM;
        // WebGPU lets depth24plus be stored as 32-bit float. It therefore falls in the R32 family,
        // while depth24plus_stencil8 falls in the R24G8 family, so the two do not share a texel
        // layout.
        case TextureFormat::depth24plus:
        case TextureFormat::depth32float:
            return DXGI_FORMAT_D32_FLOAT;
        case TextureFormat::depth32float_stencil8:
            return DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
        default:
            return DXGI_FORMAT_UNKNOWN;
    }
}

// With sampled set, a depth format is swapped for the typeless format of the same bit layout,
// because a resource created with a typed depth format cannot be viewed under a readable format.
// For depth32float, to_dxgi gives D32_FLOAT; this returns R32_TYPELESS when sampled is true and
// D32_FLOAT when it is false.
DXGI_FORMAT resource_format_of(TextureFormat format, bool sampled) {
    const DXGI_FORMAT dxgi = to_dxgi(format);
    if (!sampled) return dxgi;
    switch (dxgi) {
        case DXGI_FORMAT_D16_UNORM:
            return DXGI_FORMAT_R16_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT:
            return DXGI_FORMAT_R32_TYPELESS;
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            return DXGI_FORMAT_R24G8_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            return DXGI_FORMAT_R32G8X24_TYPELESS;
        // Colour formats need no typeless form here, so they come back the same whether sampled or
        // not.
        default:
            return dxgi;
    }
}

// Each depth case must stay in the typeless family that resource_format_of picks for the same
// input, or the view would not fit the resource. For depth16unorm that is R16_TYPELESS there and
// R16_UNORM here. A depth format added to one switch needs its partner in the other.
DXGI_FORMAT sampled_format_of(TextureFormat format) {
    switch (to_dxgi(format)) {
        case DXGI_FORMAT_D16_UNORM:
            return DXGI_FORMAT_R16_UNORM;
        case DXGI_FORMAT_D32_FLOAT:
            return DXGI_FORMAT_R32_FLOAT;
        // The X8 here, and the X8X24 in the case below, mark bits the view cannot read: a shader
        // gets the depth value and no stencil.
        case DXGI_FORMAT_D24_UNORM_S8_UINT:
            return DXGI_FORMAT_R24_UNORM_X8_TYPELESS;
        case DXGI_FORMAT_D32_FLOAT_S8X24_UINT:
            return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
        default:
            return to_dxgi(format);
    }
}

// Gives the DXGI format as the result and the attribute's size in bytes through size. The size is
// the component count times the component width: uint16x4 is 4 × 2 = 8, float32x3 is 3 × 4 = 12.
DXGI_FORMAT vertex_format_of(VertexFormat format, std::uint32_t& size) {
    // Keeps format and size in one assignment per case, so that a new case cannot set one and
    // forget the other.
    struct Entry {
        DXGI_FORMAT dxgi;
        std::uint32_t size;
    };
    // This pair is what a format without a case ends up with: UNKNOWN and a size of 0.
    Entry entry{DXGI_FORMAT_UNKNOWN, 0};
    switch (format) {
        case VertexFormat::uint8x2:
            entry = {DXGI_FORMAT_R8G8_UINT, 2};
            break;
        case VertexFormat::uint8x4:
            entry = {DXGI_FORMAT_R8G8B8A8_UINT, 4};
            break;
        case VertexFormat::unorm8x2:
            entry = {DXGI_FORMAT_R8G8_UNORM, 2};
            break;
        case VertexFormat::unorm8x4:
            entry = {DXGI_FORMAT_R8G8B8A8_UNORM, 4};
            break;
        case VertexFormat::uint16x2:
            entry = {DXGI_FORMAT_R16G16_UINT, 4};
            break;
        case VertexFormat::uint16x4:
            entry = {DXGI_FORMAT_R16G16B16A16_UINT, 8};
            break;
        case VertexFormat::float16x2:
            entry = {DXGI_FORMAT_R16G16_FLOAT, 4};
            break;
        case VertexFormat::float16x4:
            entry = {DXGI_FORMAT_R16G16B16A16_FLOAT, 8};
            break;
        case VertexFormat::float32:
            entry = {DXGI_FORMAT_R32_FLOAT, 4};
            break;
        case VertexFormat::float32x2:
            entry = {DXGI_FORMAT_R32G32_FLOAT, 8};
            break;
        // Three-component formats are tightly packed: 12 bytes, not rounded up to 16.
        case VertexFormat::float32x3:
            entry = {DXGI_FORMAT_R32G32B32_FLOAT, 12};
            break;
        case VertexFormat::float32x4:
            entry = {DXGI_FORMAT_R32G32B32A32_FLOAT, 16};
            break;
        case VertexFormat::uint32:
            entry = {DXGI_FORMAT_R32_UINT, 4};
            break;
        case VertexFormat::uint32x2:
            entry = {DXGI_FORMAT_R32G32_UINT, 8};
            break;
        case VertexFormat::uint32x3:
            entry = {DXGI_FORMAT_R32G32B32_UINT, 12};
            break;
        case VertexFormat::uint32x4:
            entry = {DXGI_FORMAT_R32G32B32A32_UINT, 16};
            break;
        case VertexFormat::sint32:
            entry = {DXGI_FORMAT_R32_SINT, 4};
            break;
        case VertexFormat::sint32x2:
            entry = {DXGI_FORMAT_R32G32_SINT, 8};
            break;
        case VertexFormat::sint32x3:
            entry = {DXGI_FORMAT_R32G32B32_SINT, 12};
            break;
        case VertexFormat::sint32x4:
            entry = {DXGI_FORMAT_R32G32B32A32_SINT, 16};
            break;
        default:
            break;
    }
    // Written on every path, so the caller's earlier value never survives, even when no case
    // matched.
    size = entry.size;
    return entry.dxgi;
}

// Translates case by case instead of casting, so the numeric values of the two enums need not
// agree.
D3D12_COMPARISON_FUNC to_d3d12(CompareFunction function) {
    switch (function) {
        case CompareFunction::never:
            return D3D12_COMPARISON_FUNC_NEVER;
        case CompareFunction::less:
            return D3D12_COMPARISON_FUNC_LESS;
        case CompareFunction::equal:
            return D3D12_COMPARISON_FUNC_EQUAL;
        case CompareFunction::less_equal:
            return D3D12_COMPARISON_FUNC_LESS_EQUAL;
        case CompareFunction::greater:
            return D3D12_COMPARISON_FUNC_GREATER;
        case CompareFunction::not_equal:
            return D3D12_COMPARISON_FUNC_NOT_EQUAL;
        case CompareFunction::greater_equal:
            return D3D12_COMPARISON_FUNC_GREATER_EQUAL;
        // Takes CompareFunction::always and any value not named above; the resulting test rejects
        // nothing.
        default:
            return D3D12_COMPARISON_FUNC_ALWAYS;
    }
}

}  // namespace kavrel::gpu::d3d12
