#version 410 core
// Debris tiles: the vertex shader of the debris draw over the tiles some piece can touch (its
// body, or in the floor band its shadow).
// Each instance is one tile of the reach grid, drawn from the screen quad's corners; a tile
// no piece touches collapses to a point outside the viewport and costs nothing. The tiles
// share their edges exactly, so every pixel of the kept tiles is drawn once.
#include "debris_common.glsl"
layout( location = 0 ) in vec4 vPosition; // the screen quad's corner, -1 or 1

uniform sampler2D reachTex;

void main()
{
    ivec2 tile = ivec2( gl_InstanceID % DEBRIS_TILES_X, gl_InstanceID / DEBRIS_TILES_X );
    bool floorBand = floorBandTile( tile );
    bool hasPieces = texelFetch( reachTex, tile, 0 ) != vec4( 0.0 ) ||
                     ( floorBand && texelFetch( reachTex, ivec2( tile.x, DEBRIS_TILES_Y ), 0 ) != vec4( 0.0 ) );
    vec2 corner = vPosition.xy * 0.5 + 0.5;
    vec2 at = ( vec2( tile ) + corner ) / vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y );
    gl_Position = hasPieces ? vec4( at * 2.0 - 1.0, 0.0, 1.0 ) : vec4( 2.0, 2.0, 0.0, 1.0 );
}
