#version 410 core
// Where the birth search has anything to count: for each row of its lattice, the first and
// the last lattice point that changed unexplained last frame (g of the layers), or none. The
// search then walks only those spans, and skips the rows without any, with the same bounds
// for every motion it tries.
// Written: r the first x, g the last x (texels), or r 1, g 0 for a row without such a point.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D layerTex; // last frame's layers: g marks the unexplained changes

#include "ride_common.glsl"

void main()
{
    int y = kRideLatticeStep / 2 + int( gl_FragCoord.x ) * kRideLatticeStep;
    int width = textureSize( layerTex, 0 ).x;
    int first = -1;
    int last = -1;
    for ( int x = kRideLatticeStep / 2; x < width; x += kRideLatticeStep )
    {
        if ( texelFetch( layerTex, ivec2( x, y ), 0 ).g < 0.5 ) continue;
        if ( first < 0 ) first = x;
        last = x;
    }
    fragColor = first < 0 ? vec4( 1.0, 0.0, 0.0, 1.0 ) : vec4( float( first ), float( last ), 0.0, 1.0 );
}
