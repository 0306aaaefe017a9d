#version 410 core
// Tidies the layers. A texel of no layer that has texels of one layer within eight texels on
// both sides, left and right or above and below, lies inside that layer and joins it: holes
// and cracks close where the picture did not change enough to show the motion, while a layer
// never spreads past its edge, where only one side has it. A texel with at most one neighbour
// of its own layer leaves it, and so does an edge texel that looks like the background beside
// it rather than like the layer within.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D layerTex;
uniform sampler2D lumaTex;   // this frame's luma
uniform sampler2D tableBTex; // this frame's table

#include "ride_common.glsl"

const int kReach = 8;

// The first layer met going from t in direction d, within kReach texels; 0 when none.
int firstLayerToward( ivec2 t, ivec2 d )
{
    for ( int k = 1; k <= kReach; k++ )
    {
        int id = rideIdAt( layerTex, t + d * k );
        if ( id != 0 ) return id;
    }
    return 0;
}

void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy );
    vec4 here = texelFetch( layerTex, t, 0 );
    int id = int( here.r * 255.0 + 0.5 );
    if ( rideSlotsInUse( tableBTex ) == 0 )
    {
        fragColor = here; // no layer to tidy
        return;
    }
    if ( id == 0 )
    {
        int right = firstLayerToward( t, ivec2( 1, 0 ) );
        int up = firstLayerToward( t, ivec2( 0, 1 ) );
        if ( right != 0 && firstLayerToward( t, ivec2( -1, 0 ) ) == right )
            id = right;
        else if ( up != 0 && firstLayerToward( t, ivec2( 0, -1 ) ) == up )
            id = up;
    }
    else
    {
        int same = 0;
        for ( int j = -1; j <= 1; j++ )
        {
            for ( int i = -1; i <= 1; i++ )
            {
                if ( ( i != 0 || j != 0 ) && rideIdAt( layerTex, t + ivec2( i, j ) ) == id ) same++;
            }
        }
        if ( same <= 1 ) id = 0;
        float luma = rideLumaAt( lumaTex, t );
        const ivec2 kSides[4] = ivec2[4]( ivec2( 1, 0 ), ivec2( -1, 0 ), ivec2( 0, 1 ), ivec2( 0, -1 ) );
        for ( int k = 0; k < 4 && id != 0; k++ )
        {
            ivec2 d = kSides[k];
            if ( rideIdAt( layerTex, t + d ) != id && rideIdAt( layerTex, t - d ) == id &&
                 abs( rideLumaAt( lumaTex, t + d ) - luma ) < kRideNoise &&
                 abs( rideLumaAt( lumaTex, t - d ) - luma ) > kRideNoise )
                id = 0;
        }
    }
    // A texel that joined a layer here is explained: no birth is searched for it.
    float unexplained = id == 0 ? here.g : 0.0;
    fragColor = vec4( float( id ) / 255.0, unexplained, here.ba );
}
