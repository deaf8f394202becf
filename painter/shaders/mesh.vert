#version 450
// Mesh vertex stage: points to clip space, colour word to four sRGB-encoded channels.

layout(set = 0, binding = 0) uniform Locals {
    vec2 screen_size;
    uint dithering;
    uint predictable_texture_filtering;
} r_locals;

layout(location = 0) in vec2 a_pos;
layout(location = 1) in vec2 a_tex_coord;
layout(location = 2) in uint a_color;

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
    v_color = unpack_color(a_color);
    gl_Position = vec4(2.0 * a_pos.x / r_locals.screen_size.x - 1.0,
                       1.0 - 2.0 * a_pos.y / r_locals.screen_size.y, 0.0, 1.0);
}
