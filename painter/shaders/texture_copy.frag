#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Capture copy, fragment stage: the capture texture's texel at the fragment's pixel, unchanged.

layout(set = 0, binding = 0) uniform texture2D r_color;

layout(location = 0) out vec4 out_color;

// Built as fs_main.
void main() {
    out_color = texelFetch(r_color, ivec2(gl_FragCoord.xy), 0);
}
