#version 410 core
// One point per field texel of the last frame's layers, added into its layer's texel of the
// sums: the normal equations of the layer's motion, taken at where its predicted velocity
// puts the texel now, and how well the predicted motion and no motion explain the picture.
// Texels of no layer fall outside the target.
uniform sampler2D layerTex;     // last frame's layers
uniform sampler2D lumaTex;      // this frame's luma
uniform sampler2D lastLumaTex;  // last frame's luma
uniform sampler2D tableATex;    // last frame's layer table
uniform sampler2D tableBTex;
uniform vec2 gridSize;          // field grid in texels
uniform float dt;
flat out vec4 sums0; // gx gx, gx gy, gy gy, 1
flat out vec4 sums1; // gx r, gy r, |r|, |change in place|

#include "ride_common.glsl"

void main()
{
    int width = int( gridSize.x );
    ivec2 t = ivec2( gl_VertexID % width, gl_VertexID / width );
    int id = rideIdAt( layerTex, t );
    gl_PointSize = 1.0;
    sums0 = vec4( 0.0 );
    sums1 = vec4( 0.0 );
    if ( id == 0 || texelFetch( tableBTex, ivec2( id - 1, 0 ), 0 ).z < 0.5 )
    {
        gl_Position = vec4( 2.0, 2.0, 0.0, 1.0 ); // clipped
        return;
    }
    vec2 V = texelFetch( tableATex, ivec2( id - 1, 0 ), 0 ).xy * dt * gridSize;
    vec2 p = vec2( t ) + 0.5 + V;
    float last = rideLumaAt( lastLumaTex, t );
    float r = rideLumaAtPoint( lumaTex, p ) - last;
    vec2 g = 0.5 * vec2( rideLumaAtPoint( lumaTex, p + vec2( 1.0, 0.0 ) ) - rideLumaAtPoint( lumaTex, p - vec2( 1.0, 0.0 ) ),
                         rideLumaAtPoint( lumaTex, p + vec2( 0.0, 1.0 ) ) - rideLumaAtPoint( lumaTex, p - vec2( 0.0, 1.0 ) ) );
    sums0 = vec4( g.x * g.x, g.x * g.y, g.y * g.y, 1.0 );
    sums1 = vec4( g.x * r, g.y * r, abs( r ), abs( rideLumaAt( lumaTex, t ) - last ) );
    gl_Position = vec4( ( float( id - 1 ) + 0.5 ) / float( kRideSlots ) * 2.0 - 1.0, 0.0, 0.0, 1.0 );
}
