#version 410 core
// Reveal field: a full-resolution trail of where the stabilised picture changes. A pixel has
// changed when its luma or (scaled by 0.8) its alpha moved by thr or more since the last
// frame; fewer than three changed pixels in its 3 x 3 neighbourhood count as no motion, five
// or more fully. The trail keeps the larger of that and its own decayed history, blurred
// outward by two pixels a frame. All three textures have the target's size: every tap is a
// texel centre, fetched directly and clamped to the edge.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;  // this frame's stabilised input
uniform sampler2D prevTex; // the last frame's
uniform sampler2D histTex; // the trail so far
uniform vec2 texel;
uniform float thr;
uniform float decay;
uniform float warm;

const vec3 kLuma = vec3( 0.299, 0.587, 0.114 );

ivec2 here;
ivec2 lastTexel;

vec4 at( sampler2D tex, ivec2 offset ) { return texelFetch( tex, clamp( here + offset, ivec2( 0 ), lastTexel ), 0 ); }

float changed( ivec2 offset )
{
    vec4 c = at( curTex, offset );
    vec4 p = at( prevTex, offset );
    float change = max( abs( dot( c.rgb, kLuma ) - dot( p.rgb, kLuma ) ), abs( c.a - p.a ) * 0.8 );
    return change >= thr ? 1.0 : 0.0;
}

void main()
{
    here = ivec2( gl_FragCoord.xy );
    lastTexel = textureSize( curTex, 0 ) - 1;
    float n = 0.0;
    for ( int j = -1; j <= 1; j++ )
    {
        for ( int i = -1; i <= 1; i++ )
        {
            n += changed( ivec2( i, j ) );
        }
    }
    float raw = smoothstep( 2.5, 5.0, n ) * warm;
    float hb = 0.5 * at( histTex, ivec2( 0 ) ).r +
               0.125 * ( at( histTex, ivec2( 2, 0 ) ).r + at( histTex, ivec2( -2, 0 ) ).r +
                         at( histTex, ivec2( 0, 2 ) ).r + at( histTex, ivec2( 0, -2 ) ).r );
    fragColor = vec4( max( raw, hb * decay ), raw, 0.0, 1.0 );
}
