#version 450
// The texel at the coordinate, times a tint from a uniform block.
layout(set = 0, binding = 0) uniform Locals { vec4 tint; } r_locals;
layout(set = 0, binding = 1) uniform texture2D r_texture;
layout(set = 0, binding = 2) uniform sampler r_sampler;
layout(location = 0) in vec2 v_uv;
layout(location = 0) out vec4 o_color;

void main() { o_color = texture(sampler2D(r_texture, r_sampler), v_uv) * r_locals.tint; }
