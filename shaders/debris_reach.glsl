#version 410 core
// Debris reach: for each tile of a 32 x 18 grid over the frame, which pieces the draw must
// visit there. A piece is marked on every tile its reach circle (the draw's own early test,
// from the same state and formulas) comes within one output pixel of. An extra row above the
// grid holds, for each column, the live pieces low enough to cast a floor shadow whose
// shadow (within the draw's own bound) comes within one pixel of the column: the floor
// band's tiles visit those for their shadows. A piece left out therefore changes no pixel.
// Bit i % 24 of component i / 24 marks piece i: whole numbers below 2^24 are exact in a
// float.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D s0Tex;
uniform sampler2D s1Tex;
uniform sampler2D s2Tex;
uniform sampler2D s3Tex;
uniform float aspect;
uniform float lastDt;
uniform float mStretch, mExpand, mFlutA;
uniform float pixel; // one output pixel, in frame heights

#define DEBRIS_TILES_X 32
#define DEBRIS_TILES_Y 18

const float DCAM = 2.0;

void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy );
    vec2 lo = vec2( t ) / vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y );
    vec2 hi = vec2( t + 1 ) / vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y );
    vec2 pLo = vec2( lo.x * aspect, lo.y ) - pixel;
    vec2 pHi = vec2( hi.x * aspect, hi.y ) + pixel;
    bool shadowRow = t.y == DEBRIS_TILES_Y;
    vec2 centre = vec2( aspect / 2.0, 0.5 );
    vec4 mask = vec4( 0.0 );
    for ( int i = 0; i < 96; i++ )
    {
        vec4 L0 = texelFetch( s0Tex, ivec2( i, 0 ), 0 );
        float life = texelFetch( s1Tex, ivec2( i, 0 ), 0 ).x;
        vec4 L2 = texelFetch( s2Tex, ivec2( i, 0 ), 0 );
        float z = texelFetch( s3Tex, ivec2( i, 0 ), 0 ).x;
        float persp = DCAM / max( DCAM + z, 0.35 );
        vec2 cp = centre + ( vec2( L0.x * aspect, L0.y ) - centre ) * persp;
        float spd = length( vec2( L0.z * aspect, L0.w ) * persp );
        float sz0 = L2.x * persp;
        float ext = sz0 * ( 1.0 + mStretch * spd * 8.0 ) * ( 1.0 + mExpand ) * 1.7 + mFlutA * 0.2 +
                    spd * lastDt * 1.5;
        vec2 d = cp - clamp( cp, pLo, pHi );
        bool reaches = life > 0.0 && dot( d, d ) <= ext * ext;
        bool shadows = L0.y - 0.03 < 0.2 && life >= 0.001 &&
                       d.x * d.x <= 100.0 * max( 2.0 * sz0 * sz0, 1e-6 );
        if ( shadowRow ? shadows : reaches ) mask[ i / 24 ] += exp2( float( i % 24 ) );
    }
    fragColor = mask;
}
