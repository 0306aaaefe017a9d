
// A value that is not a number becomes 0 before the clamp, which would keep a NaN.
void main()
{
    vec4 v = fxPre( i_uv / maxUV );
    fragColor = clamp( mix( v, vec4( 0.0 ), bvec4( uvec4( isnan( v ) ) | uvec4( isinf( v ) ) ) ), vec4( -65000.0 ), vec4( 65000.0 ) );
}
