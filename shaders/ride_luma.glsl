#version 410 core
// The ride's luma on the field grid: the input's luma averaged over three by three field
// texels, which keeps camera grain well below the change a moving body makes.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;
uniform vec2 fieldTexel;

const vec3 kLuma = vec3( 0.299, 0.587, 0.114 );

#include "finite_input.glsl"

void main()
{
    float sum = 0.0;
    for ( int j = -1; j <= 1; j++ )
    {
        for ( int i = -1; i <= 1; i++ )
        {
            vec2 p = clamp( uv + vec2( i, j ) * fieldTexel, 0.0, 1.0 ) * maxUV;
            sum += dot( finiteInput( texture( inputTexture, p ) ).rgb, kLuma ); // luma x alpha
        }
    }
    fragColor = vec4( sum / 9.0, 0.0, 0.0, 1.0 );
}
