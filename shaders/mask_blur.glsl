#version 410 core
// Separable blur of the mask, run twice: horizontally (passIndex 0) it blurs r into a small
// kernel (g) and a wide, strided one (b); vertically (passIndex 1) it blurs g and b along y.
// r and a pass through. Normalised weights keep a constant field constant to the border.
//
// Every tap lands on a texel centre of a same-sized target, where filtering returns the texel
// itself, so the taps are fetched directly with the coordinate clamped to the edge: the same
// values as filtered, clamped sampling at a fraction of its cost.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
uniform vec2 dir;
uniform float passIndex;

void main()
{
    ivec2 size = textureSize( src, 0 );
    ivec2 here = ivec2( gl_FragCoord.xy );
    ivec2 stride = ivec2( round( dir * vec2( size ) ) );
    ivec2 last = size - 1;
    vec4 c = texelFetch( src, here, 0 );
    bool horizontal = passIndex < 0.5;

    float sum = 0.0;
    float weights = 0.0;
    for ( int i = -4; i <= 4; ++i )
    {
        float w = exp( -float( i * i ) / 8.0 );
        vec4 s = texelFetch( src, clamp( here + stride * i, ivec2( 0 ), last ), 0 );
        sum += w * ( horizontal ? s.r : s.g );
        weights += w;
    }
    float gs = sum / weights;

    sum = 0.0;
    weights = 0.0;
    for ( int i = -7; i <= 7; ++i )
    {
        float w = exp( -float( i * i ) / 32.0 );
        vec4 s = texelFetch( src, clamp( here + stride * ( i * 3 ), ivec2( 0 ), last ), 0 );
        sum += w * ( horizontal ? s.r : s.b );
        weights += w;
    }
    float gw = sum / weights;

    fragColor = vec4( c.r, gs, gw, c.a );
}
