#version 410 core
// Which layer each field texel belongs to this frame. A texel joins the layer whose motion
// brings it here from one of that layer's texels of last frame, with the luma it had there;
// so ids travel with their bodies, and what a body uncovers goes back to the background. A
// layer born this frame takes the texels that changed and came from a texel that changed.
// Written: r the id / 255, g a change no layer explains (where last frame had no layer),
// b any change.
in vec2 uv;
out vec4 fragColor;
uniform sampler2D layerTex;    // last frame's layers
uniform sampler2D lumaTex;     // this frame's luma
uniform sampler2D lastLumaTex; // last frame's luma
uniform sampler2D tableATex;   // this frame's table
uniform sampler2D tableBTex;
uniform vec2 gridSize;
uniform float dt;
uniform float warm;

#include "ride_common.glsl"

bool changedAt( ivec2 t ) { return abs( rideLumaAt( lumaTex, t ) - rideLumaAt( lastLumaTex, t ) ) > kRideNoise; }

void main()
{
    ivec2 t = ivec2( gl_FragCoord.xy );
    float now = rideLumaAt( lumaTex, t );
    bool changed = changedAt( t );
    if ( warm < 0.5 )
    {
        fragColor = vec4( 0.0, 0.0, changed ? 1.0 : 0.0, 1.0 );
        return;
    }
    // The best living layer, and apart from it the best layer born this frame: a newborn layer
    // takes only what no living one explains.
    int best = 0;
    float bestError = kRideNoise;
    int bestNewborn = 0;
    float bestNewbornError = kRideNoise;
    int used = rideSlotsInUse( tableBTex );
    for ( int slot = 0; slot < used; slot++ )
    {
        float state = texelFetch( tableBTex, ivec2( slot, 0 ), 0 ).z;
        if ( state < 0.5 ) continue;
        bool newbornRound = state < 1.5;
        vec2 V = texelFetch( tableATex, ivec2( slot, 0 ), 0 ).xy * dt * gridSize;
        vec2 source = vec2( t ) + 0.5 - V;
        ivec2 sourceTexel = ivec2( floor( source ) );
        bool fromLayer;
        if ( newbornRound )
        {
            fromLayer = changed && changedAt( sourceTexel );
        }
        else
        {
            // At its leading edge a moving layer enters a texel only where the picture
            // changed: flat background ahead of a body looks the same whether it moved or not,
            // and would travel along with it.
            bool moving = length( V ) >= 0.5;
            fromLayer = rideIdAt( layerTex, sourceTexel ) == slot + 1 &&
                        ( changed || !moving || rideIdAt( layerTex, t ) == slot + 1 ||
                          rideIdAt( layerTex, sourceTexel + ivec2( round( normalize( V ) ) ) ) == slot + 1 );
            // A texel that changed beside the layer, across its motion, joins it too: so a
            // layer that missed part of its body takes it in, and grows no tail behind it.
            if ( !fromLayer && changed && moving )
            {
                ivec2 across = ivec2( round( normalize( vec2( -V.y, V.x ) ) ) );
                fromLayer = rideIdAt( layerTex, sourceTexel + across ) == slot + 1 ||
                            rideIdAt( layerTex, sourceTexel - across ) == slot + 1;
            }
        }
        if ( !fromLayer ) continue;
        // Half a texel of misregistration at an edge is no evidence against the motion.
        vec2 slope = vec2( rideLumaAtPoint( lastLumaTex, source + vec2( 1.0, 0.0 ) ) - rideLumaAtPoint( lastLumaTex, source - vec2( 1.0, 0.0 ) ),
                           rideLumaAtPoint( lastLumaTex, source + vec2( 0.0, 1.0 ) ) - rideLumaAtPoint( lastLumaTex, source - vec2( 0.0, 1.0 ) ) );
        float error = abs( now - rideLumaAtPoint( lastLumaTex, source ) ) - 0.25 * ( abs( slope.x ) + abs( slope.y ) );
        if ( newbornRound && error < bestNewbornError )
        {
            bestNewborn = slot + 1;
            bestNewbornError = error;
        }
        else if ( !newbornRound && error < bestError )
        {
            best = slot + 1;
            bestError = error;
        }
    }
    if ( best == 0 ) best = bestNewborn;
    bool unexplained = changed && best == 0 && rideIdAt( layerTex, t ) == 0;
    fragColor = vec4( float( best ) / 255.0, unexplained ? 1.0 : 0.0, changed ? 1.0 : 0.0, 1.0 );
}
