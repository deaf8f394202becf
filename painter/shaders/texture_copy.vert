#version 450
// Capture copy, vertex stage: one triangle that covers the whole viewport.

// Built as vs_main; draws vertices 0 to 2 with no vertex buffers.
void main() {
    const vec2 positions[3] = vec2[3](vec2(-1.0, -3.0), vec2(-1.0, 1.0), vec2(3.0, 1.0));
    gl_Position = vec4(positions[gl_VertexIndex], 0.0, 1.0);
}
