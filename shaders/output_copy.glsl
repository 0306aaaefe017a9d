#version 410 core
// Copies the scaled main output to the host; linear filtering makes it a bilinear resize.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;

void main()
{
    fragColor = texture( src, uv );
}
