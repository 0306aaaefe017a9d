#version 410 core
// Temporal smoother of the mask field: small changes follow at rate amin per frame, changes
// above 0.35 are taken at once. While warm is 0 the previous field is not read into the result.
// Both fields have the grid's size, so each texel is fetched directly.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D curTex;
uniform sampler2D prevTex;
uniform float amin;
uniform float warm;

void main()
{
    ivec2 here = ivec2( gl_FragCoord.xy );
    vec4 c = texelFetch( curTex, here, 0 );
    vec4 p = texelFetch( prevTex, here, 0 );
    vec4 a = clamp( amin + smoothstep( 0.06, 0.35, abs( c - p ) ), 0.0, 1.0 );
    fragColor = warm > 0.5 ? mix( p, c, a ) : c;
}
