#version 410 core
// Input stabiliser: holds a keyer's unsteady alpha over time. Small alpha changes move toward
// the new alpha at rate amin per frame, changes of 0.45 or more are taken at once, and a
// pixel that has all but vanished keeps its last colour under the held alpha. uv runs over
// the whole allocated input texture, so the copy stands in for it with the host's maxUV.
// The previous copy has the target's size: its texels are fetched directly.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm; // 0 while the previous copy is not valid yet: alpha passes through

#include "finite_input.glsl"

void main()
{
    vec4 c = finiteInput( texture( inputTexture, uv ) );
    vec4 p = texelFetch( prevTex, ivec2( gl_FragCoord.xy ), 0 );
    float k = clamp( amin + smoothstep( 0.1, 0.45, abs( c.a - p.a ) ), 0.0, 1.0 );
    float alpha = warm > 0.5 ? mix( p.a, c.a, k ) : c.a;
    // The current colour, or where the pixel has all but vanished its last one.
    vec4 source = c.a > 0.02 ? c : p;
    vec3 colour = source.a > 0.001 ? source.rgb / source.a : vec3( 0.0 );
    fragColor = vec4( colour * alpha, alpha );
}
