#version 410 core
// Debris reach: for each tile of a 32 x 18 grid over the frame, which pieces the draw must
// visit there. A piece is marked on every tile its reach circle (the draw's own early test,
// from the same state and formulas) comes within one output pixel of. An extra row above the
// grid holds, for each column, the live pieces low enough to cast a floor shadow whose
// shadow (within the draw's own bound) comes within one pixel of the column: the floor
// band's tiles visit those for their shadows. A piece left out therefore changes no pixel.
// Bit i % 24 of component i / 24 marks piece i: whole numbers below 2^24 are exact in a
// float.
#include "debris_common.glsl"
in vec2 uv;
out vec4 fragColor;
uniform float pixel; // one output pixel, in frame heights

void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy );
    vec2 lo = vec2( t ) / vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y );
    vec2 hi = vec2( t + 1 ) / vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y );
    vec2 pLo = vec2( lo.x * aspect, lo.y ) - pixel;
    vec2 pHi = vec2( hi.x * aspect, hi.y ) + pixel;
    bool shadowRow = t.y == DEBRIS_TILES_Y;
    vec4 mask = vec4( 0.0 );
    for ( int i = 0; i < DEBRIS_PIECES; i++ )
    {
        Placement p = place( i );
        float life = texelFetch( s1Tex, ivec2( i, 0 ), 0 ).x;
        float ext = pieceReach( p, length( seenVelocity( p ) ) );
        vec2 d = p.cp - clamp( p.cp, pLo, pHi );
        bool reaches = life > 0.0 && dot( d, d ) <= ext * ext;
        bool shadows = p.L0.y - 0.03 < 0.2 && life >= 0.001 && d.x * d.x <= 100.0 * shadowSpread( p );
        if ( shadowRow ? shadows : reaches ) mask[ i / 24 ] += exp2( float( i % 24 ) );
    }
    fragColor = mask;
}
