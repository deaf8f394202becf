// Twin of textured.frag: the texel at the coordinate, times a tint from a uniform block.

cbuffer Locals : register(b0) {
    float4 tint;
};
Texture2D<float4> r_texture : register(t0);
SamplerState r_sampler : register(s0);

float4 main(float4 position : SV_Position, float2 v_uv : LOC0) : SV_Target0 {
    return r_texture.Sample(r_sampler, v_uv) * tint;
}
