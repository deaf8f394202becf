// Twin of colored.frag: the interpolated vertex colour.

float4 main(float4 position : SV_Position, float4 v_color : LOC0) : SV_Target0 {
    return v_color;
}
