// Twin of colored.vert: position in clip space and a colour per vertex.

struct VertexOutput {
    float4 position : SV_Position;
    float4 color : LOC0;
};

VertexOutput main(float2 a_pos : LOC0, float4 a_color : LOC1) {
    VertexOutput output;
    output.color = a_color;
    output.position = float4(a_pos, 0.0, 1.0);
    return output;
}
