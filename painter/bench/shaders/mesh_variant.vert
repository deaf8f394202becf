#version 450
// The benchmark's copy of the mesh vertex stage. With UNORM_COLOR the colour arrives as four
// normalised bytes (an R8G8B8A8_UNORM attribute, as in the ImGui back end) instead of a word.

layout(set = 0, binding = 0) uniform Locals {
    vec2 screen_size;
    uint dithering;
    uint predictable_texture_filtering;
} r_locals;

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_tex_coord;
#ifdef UNORM_COLOR
layout(location = 2) in vec4 a_color;
#else
layout(location = 2) in uint a_color;
#endif

layout(location = 0) out vec2 v_tex_coord;
layout(location = 1) out vec4 v_color;

// Unpacks the colour word (red in bits 0 to 7) into 0..1 channels.
vec4 unpack_color(uint color) {
    return vec4(float(color & 255u), float((color >> 8) & 255u), float((color >> 16) & 255u),
                float((color >> 24) & 255u)) / 255.0;
}

// Built as vs_main. Clip space has y up; the GPU layer flips the viewport so that this holds.
void main() {
    v_tex_coord = a_tex_coord;
#ifdef UNORM_COLOR
    v_color = a_color;
#else
    v_color = unpack_color(a_color);
#endif
    gl_Position = vec4(2.0 * a_pos.x / r_locals.screen_size.x - 1.0,
                       1.0 - 2.0 * a_pos.y / r_locals.screen_size.y, 0.0, 1.0);
}
