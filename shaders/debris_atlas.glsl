#version 410 core
// Debris atlas: 12 x 8 tiles of 32 x 32 texels, piece i at column i mod 12, row i / 12. The
// tile of a piece born this frame becomes a square window of the effect's picture, of
// half-width its size in frame heights, centred on its birth point. Drawn only over those
// tiles; every other tile keeps what it had.
out vec4 fragColor;
uniform sampler2D fxTex;
uniform sampler2D s0Tex; // the new state, layers 0 and 2
uniform sampler2D s2Tex;
uniform float aspect;

void main()
{
    vec2 uv = gl_FragCoord.xy / vec2( 384.0, 256.0 );
    vec2 tile = floor( uv * vec2( 12.0, 8.0 ) );
    int piece = int( tile.y ) * 12 + int( tile.x );
    vec4 L2 = texelFetch( s2Tex, ivec2( piece, 0 ), 0 );
    vec2 loc = fract( uv * vec2( 12.0, 8.0 ) ) * 2.0 - 1.0;
    vec2 position = texelFetch( s0Tex, ivec2( piece, 0 ), 0 ).xy;
    fragColor = texture( fxTex, position + loc * L2.x * vec2( 1.0 / aspect, 1.0 ) );
}
