// A host may hand a float texture holding NaN or infinity: such a texel counts as 0, so that
// one bad frame cannot live on in the fields and targets after it.
vec4 finiteInput( vec4 c )
{
    return mix( c, vec4( 0.0 ), bvec4( uvec4( isnan( c ) ) | uvec4( isinf( c ) ) ) );
}
