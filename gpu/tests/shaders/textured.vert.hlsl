// Twin of textured.vert: position in clip space and a texture coordinate per vertex.

struct VertexOutput {
    float4 position : SV_Position;
    float2 uv : LOC0;
};

VertexOutput main(float2 a_pos : LOC0, float2 a_uv : LOC1) {
    VertexOutput output;
    output.uv = a_uv;
    output.position = float4(a_pos, 0.0, 1.0);
    return output;
}
