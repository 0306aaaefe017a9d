
// A value that is not a number becomes 0 before the clamp, which would keep a NaN in the
// state for ever; an infinite one is clamped to the bound it runs past.
void main()
{
    vec4 v = fxState( i_uv / maxUV );
    fragColor = clamp( mix( v, vec4( 0.0 ), isnan( v ) ), vec4( 0.0 ), vec4( 65000.0 ) );
}
