#version 410 core
// History capture: the visible picture, resized bilinearly into a history target.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D inputTexture;
uniform vec2 maxUV;

#include "finite_input.glsl"

void main()
{
    fragColor = finiteInput( texture( inputTexture, uv * maxUV ) );
}
