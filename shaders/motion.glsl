#version 410 core
// Motion field: raw motion is this frame's luma against the previous frame's (b), and the
// history (r) keeps the larger of raw motion and the decayed, neighbour-diffused history.
// The previous field has the grid's size: its texels are fetched directly, clamped to the
// edge as filtered sampling at texel centres would be.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float sens;
uniform float decay;
uniform float warm;

const vec3 kLuma = vec3( 0.299, 0.587, 0.114 );

#include "finite_input.glsl"

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4]( vec2( -o.x, -o.y ), vec2( o.x, -o.y ), vec2( -o.x, o.y ),
                            vec2( o.x, o.y ) );
    float lc = 0.0;
    for ( int k = 0; k < 4; ++k )
    {
        // Premultiplied colour, not divided by alpha.
        lc += dot( finiteInput( texture( inputTexture, clamp( uv + taps[k], 0.0, 1.0 ) * maxUV ) ).rgb, kLuma );
    }
    lc *= 0.25;

    ivec2 here = ivec2( gl_FragCoord.xy );
    ivec2 last = textureSize( prevTex, 0 ) - 1;
    vec4 p = texelFetch( prevTex, here, 0 );
    float thr = mix( 0.14, 0.012, sens );
    float raw = smoothstep( thr, thr * 2.5 + 0.02, abs( lc - p.b ) ) * warm;
    float nb = 0.25 * ( texelFetch( prevTex, clamp( here + ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r +
                        texelFetch( prevTex, clamp( here - ivec2( 1, 0 ), ivec2( 0 ), last ), 0 ).r +
                        texelFetch( prevTex, clamp( here + ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r +
                        texelFetch( prevTex, clamp( here - ivec2( 0, 1 ), ivec2( 0 ), last ), 0 ).r );
    float hist = max( raw, mix( p.r, nb, 0.5 ) * decay );
    fragColor = vec4( hist, raw, lc, 1.0 );
}
