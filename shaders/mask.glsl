#version 410 core
// Mask pass: four input taps per field texel give the coverage mask (r) and the luma
// weighted by alpha (a). Mode 0 reads alpha, 1 keys on luma, 2 covers the whole picture.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;
uniform float maskMode;
uniform float lumaKey;

const vec3 kLuma = vec3( 0.299, 0.587, 0.114 );

#include "finite_input.glsl"

void main()
{
    vec2 o = fieldTexel * 0.25;
    vec2 taps[4] = vec2[4]( vec2( -o.x, -o.y ), vec2( o.x, -o.y ), vec2( -o.x, o.y ),
                            vec2( o.x, o.y ) );
    int mode = int( maskMode + 0.5 );
    float m = 0.0;
    float l = 0.0;
    for ( int k = 0; k < 4; ++k )
    {
        // Clamp before scaling so only the visible picture is sampled.
        vec4 c = finiteInput( texture( inputTexture, clamp( uv + taps[k], 0.0, 1.0 ) * maxUV ) );
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
        float y = dot( s, kLuma );
        float mm = c.a;
        if ( mode == 1 )
            mm = smoothstep( lumaKey - 0.04, lumaKey + 0.04, y ) * ( c.a >= 1e-4 ? 1.0 : 0.0 );
        else if ( mode == 2 )
            mm = 1.0;
        m += mm;
        l += y * c.a;
    }
    fragColor = vec4( m * 0.25, 0.0, 0.0, l * 0.25 );
}
