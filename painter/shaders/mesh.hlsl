// Mesh stages for Direct3D 12, the twin of mesh.vert and mesh.frag with the same arithmetic:
// vs_main, and the fragment entry points fs_main_gamma_framebuffer (writes the sRGB-encoded
// colour as it is) and fs_main_linear_framebuffer (decodes it for an sRGB target). Registers
// follow the pipeline layout's order: Locals b0, the texture t0, its sampler s0, TexFlags b1.

cbuffer Locals : register(b0) {
    float2 screen_size;
    uint dithering;
    uint predictable_texture_filtering;
};

Texture2D<float4> r_tex_color : register(t0);
SamplerState r_tex_sampler : register(s0);
cbuffer TexFlags : register(b1) {
    uint flags;
};

struct VertexOutput {
    float4 position : SV_Position;
    float2 tex_coord : LOC0;
    float4 color : LOC1;
};

static const uint TEX_FLAG_NEAREST = 1u;
static const int WRAP_MODE_CLAMP_TO_EDGE = 0;
static const int WRAP_MODE_REPEAT = 1;
static const int WRAP_MODE_MIRRORED_REPEAT = 2;

// GLSL's mix, with its rounding (HLSL's lerp rounds differently).
float4 mix(float4 x, float4 y, float a) {
    return x * (1.0 - a) + y * a;
}

// Unpacks the colour word (red in bits 0 to 7) into 0..1 channels.
float4 unpack_color(uint color) {
    return float4(float(color & 255u), float((color >> 8) & 255u), float((color >> 16) & 255u),
                  float((color >> 24) & 255u)) / 255.0;
}

// Clip space has y up, as Direct3D's does.
VertexOutput vs_main(float2 a_pos : LOC0, float2 a_tex_coord : LOC1, uint a_color : LOC2) {
    VertexOutput output;
    output.tex_coord = a_tex_coord;
    output.color = unpack_color(a_color);
    output.position = float4(2.0 * a_pos.x / screen_size.x - 1.0,
                             1.0 - 2.0 * a_pos.y / screen_size.y, 0.0, 1.0);
    return output;
}

// Texel coordinates folded into 0..size-1, each component by its own size. One remainder per
// component: ((c % s) + s) % s is c % s, plus s when negative (so % may round like rem or mod).
int4 wrap(int4 c, int4 size, int mode) {
    if (mode == WRAP_MODE_REPEAT || mode == WRAP_MODE_MIRRORED_REPEAT) {
        int4 period = mode == WRAP_MODE_REPEAT ? size : 2 * size;
        int4 phase = c % period;
        phase += period * int4(phase < int4(0, 0, 0, 0));
        return mode == WRAP_MODE_REPEAT ? phase : min(phase, period - 1 - phase);
    }
    return clamp(c, int4(0, 0, 0, 0), size - 1);
}

float4 load_texel(int2 c) {
    return r_tex_color.Load(int3(c, 0));
}

// Nearest or bilinear filtering from explicit texel loads, the same on every driver. Both
// corners of the bilinear square are wrapped in one call; the nearest texel is its first.
float4 sample_predictable(float2 coord) {
    uint width, height;
    r_tex_color.GetDimensions(width, height);
    int2 size = int2(width, height);
    bool nearest = (flags & TEX_FLAG_NEAREST) != 0u;
    float2 p = coord * float2(size) - 0.5;
    float2 f = frac(p);
    int2 b = nearest ? int2(floor(coord * float2(size))) : int2(floor(p));
    int4 c = wrap(int4(b, b + 1), int4(size, size), int(flags >> 1));
    float4 first = load_texel(c.xy);
    if (nearest) {
        return first;
    }
    float4 top = mix(first, load_texel(c.zy), f.x);
    float4 bottom = mix(load_texel(c.xw), load_texel(c.zw), f.x);
    return mix(top, bottom, f.y);
}

float4 sample_texture(float2 coord) {
    if (predictable_texture_filtering == 0u) {
        return r_tex_color.Sample(r_tex_sampler, coord);
    }
    return sample_predictable(coord);
}

// Interleaved-gradient noise, less than half an 8-bit step either way.
float3 dither_offset(float2 frag_coord) {
    float noise = frac(52.9829189 * frac(0.06711056 * frag_coord.x + 0.00583715 * frag_coord.y));
    float offset = (noise - 0.5) * 0.95 / 255.0;
    return offset.xxx;
}

// Texel (stored without sRGB conversion) times vertex colour, dithered when asked.
float4 shaded_color(VertexOutput input) {
    float4 color = sample_texture(input.tex_coord) * input.color;
    if (dithering == 1u) {
        color.rgb += dither_offset(input.position.xy);
    }
    return color;
}

float3 linear_from_srgb(float3 srgb) {
    float3 low = srgb / 12.92;
    float3 high = pow((srgb + 0.055) / 1.055, float3(2.4, 2.4, 2.4));
    return srgb < float3(0.04045, 0.04045, 0.04045) ? low : high;
}

float4 fs_main_gamma_framebuffer(VertexOutput input) : SV_Target0 {
    return shaded_color(input);
}

float4 fs_main_linear_framebuffer(VertexOutput input) : SV_Target0 {
    float4 color = shaded_color(input);
    color.rgb = linear_from_srgb(color.rgb);
    return color;
}
