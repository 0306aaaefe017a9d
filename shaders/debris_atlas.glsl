#version 410 core
// Debris atlas: 12 x 8 tiles of 32 x 32 texels, piece i at column i mod 12, row i / 12. The
// tile of a piece born this frame becomes a square window of the effect's picture, of
// half-width its size in frame heights, centred on its birth point. Drawn only over those
// tiles; every other tile keeps what it had.
#include "debris_common.glsl"
out vec4 fragColor;
uniform sampler2D fxTex;

void main()
{
    const vec2 tiles = vec2( DEBRIS_ATLAS_COLUMNS, DEBRIS_ATLAS_ROWS );
    vec2 uv = gl_FragCoord.xy / ( tiles * float( DEBRIS_TILE_TEXELS ) );
    vec2 tile = floor( uv * tiles );
    int piece = int( tile.y ) * DEBRIS_ATLAS_COLUMNS + int( tile.x );
    vec4 L2 = texelFetch( s2Tex, ivec2( piece, 0 ), 0 );
    vec2 loc = fract( uv * tiles ) * 2.0 - 1.0;
    vec2 position = texelFetch( s0Tex, ivec2( piece, 0 ), 0 ).xy;
    fragColor = texture( fxTex, position + loc * L2.x * vec2( 1.0 / aspect, 1.0 ) );
}
