#version 410 core
// The inertia field: physField's spring displacement low-passed over nine taps on a
// golden-angle spiral out to 0.04 picture heights, round on the picture (aspYX), the centre
// counted twice. Made once per frame for large outputs, so that the main wrapper takes one
// sample per pixel instead of the same nine.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D physTex;
uniform float aspYX; // host viewport height / width

void main()
{
    vec2 sum = vec2( 0.0 );
    float weights = 0.0;
    for ( int k = 0; k < 9; k++ )
    {
        float angle = 2.39996 * float( k );
        float r = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
        vec2 o = vec2( cos( angle ) * r * aspYX, sin( angle ) * r );
        float w = k == 0 ? 2.0 : 1.0;
        sum += texture( physTex, clamp( uv + o, 0.0, 1.0 ) ).ba * w;
        weights += w;
    }
    fragColor = vec4( sum / weights, 0.0, 1.0 );
}
