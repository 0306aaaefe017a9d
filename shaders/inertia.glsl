#version 410 core
// The inertia field: the spring displacement the ride shows at each field texel. A layer's
// body is shown moved by its own displacement, so a texel shows the layer whose moved body
// covers it, found a little inside the layer's edge; elsewhere the picture stays where it is.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D layerTex;  // this frame's layers
uniform sampler2D tableATex; // this frame's table
uniform sampler2D tableBTex;
uniform vec2 gridSize;
uniform float inertia;       // "Inertia", as the main wrapper scales the displacement by it

#include "ride_common.glsl"

// A texel in from the layer's edge, and two on its leading side: the luma is averaged over
// three by three texels, so an edge texel mixes the body with what lies beside it, and ahead
// of a moving body the layer takes in one more such texel as it goes.
bool insideLayer( ivec2 t, int id, ivec2 ahead )
{
    for ( int k = -1; k <= 1; k++ )
    {
        if ( rideIdAt( layerTex, t + ivec2( k, 0 ) ) != id || rideIdAt( layerTex, t + ivec2( 0, k ) ) != id ) return false;
    }
    return rideIdAt( layerTex, t + 2 * ahead ) == id;
}

void main()
{
    vec2 shown = vec2( 0.0 );
    int used = rideSlotsInUse( tableBTex );
    for ( int slot = 0; slot < used; slot++ )
    {
        if ( texelFetch( tableBTex, ivec2( slot, 0 ), 0 ).z < 0.5 ) continue;
        vec4 A = texelFetch( tableATex, ivec2( slot, 0 ), 0 );
        vec2 D = A.zw;
        ivec2 ahead = ivec2( sign( A.xy ) * step( 0.02, abs( A.xy ) ) );
        vec2 source = ( uv - rideOffset( D, inertia ) ) * gridSize;
        if ( insideLayer( ivec2( floor( source ) ), slot + 1, ahead ) )
        {
            shown = D;
            break;
        }
    }
    fragColor = vec4( shown, 0.0, 1.0 );
}
