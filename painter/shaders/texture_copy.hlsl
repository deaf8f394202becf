// Capture copy for Direct3D 12, the twin of texture_copy.vert and texture_copy.frag: one triangle
// that covers the whole viewport (vs_main, vertices 0 to 2 with no vertex buffers), and the
// capture texture's texel at the fragment's pixel, unchanged (fs_main).

Texture2D<float4> r_color : register(t0);

float4 vs_main(uint vertex_index : SV_VertexID) : SV_Position {
    const float2 positions[3] = {float2(-1.0, -3.0), float2(-1.0, 1.0), float2(3.0, 1.0)};
    return float4(positions[vertex_index], 0.0, 1.0);
}

float4 fs_main(float4 position : SV_Position) : SV_Target0 {
    return r_color.Load(int3(int2(position.xy), 0));
}
