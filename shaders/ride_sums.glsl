#version 410 core
// Writes a point's sums; additive blending adds them up per layer.
flat in vec4 sums0;
flat in vec4 sums1;
layout( location = 0 ) out vec4 out0;
layout( location = 1 ) out vec4 out1;
void main()
{
    out0 = sums0;
    out1 = sums1;
}
