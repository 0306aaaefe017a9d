#version 410 core
// Debris newborn tiles: the vertex shader of the atlas update. Instance i is piece i's tile,
// column i mod 12 and row i / 12 of the atlas, drawn from the screen quad's corners when the
// piece was born this frame; any other tile collapses to a point outside the atlas.
#include "debris_common.glsl"
layout( location = 0 ) in vec4 vPosition; // the screen quad's corner, -1 or 1

void main()
{
    int piece = gl_InstanceID;
    // The new state's layer 2: z is 1 for a piece born this frame.
    bool born = texelFetch( s2Tex, ivec2( piece, 0 ), 0 ).z >= 0.5;
    vec2 corner = vPosition.xy * 0.5 + 0.5;
    vec2 at = ( vec2( atlasTile( piece ) ) + corner ) / vec2( DEBRIS_ATLAS_COLUMNS, DEBRIS_ATLAS_ROWS );
    gl_Position = born ? vec4( at * 2.0 - 1.0, 0.0, 1.0 ) : vec4( 2.0, 2.0, 0.0, 1.0 );
}
