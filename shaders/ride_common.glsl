// Shared by the ride's passes. The ride follows up to eight moving layers: every field texel
// carries the id of the layer it belongs to (0 is the still background), and each layer has
// one velocity and one spring, so that a body rides in one piece.
//
// A layer's table texel (slot = id - 1): A = (velocity xy in uv per second, spring
// displacement xy in uv), B = (spring velocity xy, state, calm frames); state 0 is a free
// slot, 1 a layer born this frame, 2 a living layer.

const int kRideSlots = 8;
const int kRideBirthSearch = 25; // whole-texel motions tried each way, -12 to 12
// The birth search counts the points of a lattice this many texels apart, from half a step in.
const int kRideLatticeStep = 6;
// A luma change below this (the luma averaged over three by three texels, 0..1) is camera
// grain or compression, not movement.
const float kRideNoise = 0.03;

// The slots up to the last one in use: a loop over them ends as early for every texel, which a
// rasteriser running a group of texels in lockstep turns into fewer iterations.
int rideSlotsInUse( sampler2D tableB )
{
    int used = 0;
    for ( int slot = 0; slot < kRideSlots; slot++ )
    {
        if ( texelFetch( tableB, ivec2( slot, 0 ), 0 ).z > 0.5 ) used = slot + 1;
    }
    return used;
}

int rideIdAt( sampler2D layers, ivec2 t )
{
    ivec2 last = textureSize( layers, 0 ) - 1;
    return int( texelFetch( layers, clamp( t, ivec2( 0 ), last ), 0 ).r * 255.0 + 0.5 );
}

float rideLumaAt( sampler2D luma, ivec2 t )
{
    ivec2 last = textureSize( luma, 0 ) - 1;
    return texelFetch( luma, clamp( t, ivec2( 0 ), last ), 0 ).r;
}

// Filtered luma at a position in texels (texel centres at k + 0.5).
float rideLumaAtPoint( sampler2D luma, vec2 p )
{
    return texture( luma, p / vec2( textureSize( luma, 0 ) ) ).r;
}

// How far the main wrapper moves the picture for a displacement D: capped at 0.02, faded out
// below 0.005 so that a body at rest shows no micro-jitter, times "Inertia".
vec2 rideOffset( vec2 D, float inertia )
{
    float dl = length( D );
    vec2 Dm = dl > 0.02 ? D * ( 0.02 / dl ) : D;
    return Dm * smoothstep( 0.0015, 0.005, dl ) * inertia;
}
