#version 410 core
// Searches the motion of what no layer explained last frame. Each texel of the 25 x 25
// target tries one whole-texel motion V (-12 to 12 each way) on a lattice of points every
// six texels: of the points that changed unexplained last frame (g), how many have this
// frame's luma V further on (r). Several bodies may move at once: each motion is counted
// on its own points. Only the spans of the lattice's rows that hold such points are walked
// (ride_birth_rows.glsl).
in vec2 uv;
out vec4 fragColor;
uniform sampler2D layerTex;    // last frame's layers: g marks the unexplained changes
uniform sampler2D lumaTex;     // this frame's luma
uniform sampler2D lastLumaTex; // last frame's luma
uniform sampler2D rowsTex;     // per lattice row: the span of its marked points (ride_birth_rows)

#include "ride_common.glsl"

void main()
{
    ivec2 V = ivec2( gl_FragCoord.xy ) - 12;
    int rows = textureSize( rowsTex, 0 ).x;
    float explained = 0.0;
    float count = 0.0;
    for ( int row = 0; row < rows; row++ )
    {
        vec2 span = texelFetch( rowsTex, ivec2( row, 0 ), 0 ).rg;
        int y = kRideLatticeStep / 2 + row * kRideLatticeStep;
        for ( int x = int( span.r ); x <= int( span.g ); x += kRideLatticeStep )
        {
            ivec2 t = ivec2( x, y );
            if ( texelFetch( layerTex, t, 0 ).g < 0.5 ) continue;
            count += 1.0;
            if ( abs( rideLumaAt( lumaTex, t + V ) - rideLumaAt( lastLumaTex, t ) ) < kRideNoise ) explained += 1.0;
        }
    }
    fragColor = vec4( explained, count, 0.0, 1.0 );
}
