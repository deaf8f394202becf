#version 450
// The benchmark's copy of the mesh fragment stage, built once per variant; each define removes
// or restructures one part:
//   EARLIER_FILTERING the predictable path as it was: each texel wrapped alone, two remainders
//   HOISTED_SAMPLE    texture() taken before the filtering test, outside any branch
//   NO_PREDICTABLE    no predictable-filtering path (texture() only)
//   CLAMP_ONLY_WRAP   the predictable path's wrap folding reduced to clamping (no integer %)
//   NO_DITHERING      no dithering test
//   SAMPLE_ONLY       texel times colour, nothing else (the ImGui back end's fragment stage)

layout(set = 0, binding = 0) uniform Locals {
    vec2 screen_size;
    uint dithering;
    uint predictable_texture_filtering;
} r_locals;

layout(set = 1, binding = 0) uniform texture2D r_tex_color;
layout(set = 1, binding = 1) uniform sampler r_tex_sampler;
layout(set = 1, binding = 2) uniform TexFlags {
    uint flags;
} r_tex_flags;

layout(location = 0) in vec2 v_tex_coord;
layout(location = 1) in vec4 v_color;

layout(location = 0) out vec4 out_color;

const uint TEX_FLAG_NEAREST = 1u;
const int WRAP_MODE_CLAMP_TO_EDGE = 0;
const int WRAP_MODE_REPEAT = 1;
const int WRAP_MODE_MIRRORED_REPEAT = 2;

// Texel coordinates folded into 0..size-1, each component by its own size. One remainder per
// component: ((c % s) + s) % s is c % s, plus s when negative (so % may round like rem or mod).
ivec4 wrap(ivec4 c, ivec4 size, int mode) {
#ifdef CLAMP_ONLY_WRAP
    return clamp(c, ivec4(0), size - 1);
#endif
    if (mode == WRAP_MODE_REPEAT || mode == WRAP_MODE_MIRRORED_REPEAT) {
        ivec4 period = mode == WRAP_MODE_REPEAT ? size : 2 * size;
        ivec4 phase = c % period;
        phase += mix(ivec4(0), period, lessThan(phase, ivec4(0)));
        return mode == WRAP_MODE_REPEAT ? phase : min(phase, period - 1 - phase);
    }
    return clamp(c, ivec4(0), size - 1);
}

vec4 load_texel(ivec2 c) {
    return texelFetch(sampler2D(r_tex_color, r_tex_sampler), c, 0);
}

#ifdef EARLIER_FILTERING
ivec2 earlier_wrap(ivec2 c, ivec2 size) {
    int mode = int(r_tex_flags.flags >> 1);
    if (mode == WRAP_MODE_REPEAT) {
        return ((c % size) + size) % size;
    }
    if (mode == WRAP_MODE_MIRRORED_REPEAT) {
        ivec2 period = 2 * size;
        ivec2 phase = ((c % period) + period) % period;
        return min(phase, period - 1 - phase);
    }
    return clamp(c, ivec2(0), size - 1);
}

vec4 earlier_load(ivec2 c, ivec2 size) {
    return load_texel(earlier_wrap(c, size));
}

vec4 sample_predictable(vec2 coord) {
    ivec2 size = textureSize(sampler2D(r_tex_color, r_tex_sampler), 0);
    if ((r_tex_flags.flags & TEX_FLAG_NEAREST) != 0u) {
        return earlier_load(ivec2(floor(coord * vec2(size))), size);
    }
    vec2 p = coord * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 b = ivec2(floor(p));
    vec4 top = mix(earlier_load(b, size), earlier_load(b + ivec2(1, 0), size), f.x);
    vec4 bottom = mix(earlier_load(b + ivec2(0, 1), size), earlier_load(b + ivec2(1, 1), size), f.x);
    return mix(top, bottom, f.y);
}
#else
// Nearest or bilinear filtering from explicit texel loads, the same on every driver. Both
// corners of the bilinear square are wrapped in one call; the nearest texel is its first.
vec4 sample_predictable(vec2 coord) {
    ivec2 size = textureSize(sampler2D(r_tex_color, r_tex_sampler), 0);
    bool nearest = (r_tex_flags.flags & TEX_FLAG_NEAREST) != 0u;
    vec2 p = coord * vec2(size) - 0.5;
    vec2 f = fract(p);
    ivec2 b = nearest ? ivec2(floor(coord * vec2(size))) : ivec2(floor(p));
    ivec4 c = wrap(ivec4(b, b + 1), ivec4(size, size), int(r_tex_flags.flags >> 1));
    vec4 first = load_texel(c.xy);
    if (nearest) {
        return first;
    }
    vec4 top = mix(first, load_texel(c.zy), f.x);
    vec4 bottom = mix(load_texel(c.xw), load_texel(c.zw), f.x);
    return mix(top, bottom, f.y);
}
#endif

vec4 sample_texture(vec2 coord) {
#if defined(NO_PREDICTABLE)
    return texture(sampler2D(r_tex_color, r_tex_sampler), coord);
#elif defined(HOISTED_SAMPLE)
    vec4 filtered = texture(sampler2D(r_tex_color, r_tex_sampler), coord);
    if (r_locals.predictable_texture_filtering != 0u) {
        filtered = sample_predictable(coord);
    }
    return filtered;
#else
    if (r_locals.predictable_texture_filtering == 0u) {
        return texture(sampler2D(r_tex_color, r_tex_sampler), coord);
    }
    return sample_predictable(coord);
#endif
}

// Interleaved-gradient noise, less than half an 8-bit step either way.
vec3 dither_offset(vec2 frag_coord) {
    float noise = fract(52.9829189 * fract(0.06711056 * frag_coord.x + 0.00583715 * frag_coord.y));
    return vec3((noise - 0.5) * 0.95 / 255.0);
}

// Texel (stored without sRGB conversion) times vertex colour, dithered when asked.
vec4 shaded_color() {
    vec4 color = sample_texture(v_tex_coord) * v_color;
#ifndef NO_DITHERING
    if (r_locals.dithering == 1u) {
        color.rgb += dither_offset(gl_FragCoord.xy);
    }
#endif
    return color;
}

vec3 linear_from_srgb(vec3 srgb) {
    vec3 low = srgb / 12.92;
    vec3 high = pow((srgb + 0.055) / 1.055, vec3(2.4));
    return mix(high, low, lessThan(srgb, vec3(0.04045)));
}

// Built as fs_main_linear_framebuffer with LINEAR_FRAMEBUFFER defined, else as
// fs_main_gamma_framebuffer.
void main() {
#ifdef SAMPLE_ONLY
    out_color = texture(sampler2D(r_tex_color, r_tex_sampler), v_tex_coord) * v_color;
    return;
#endif
    vec4 color = shaded_color();
#ifdef LINEAR_FRAMEBUFFER
    color.rgb = linear_from_srgb(color.rgb);
#endif
    out_color = color;
}
