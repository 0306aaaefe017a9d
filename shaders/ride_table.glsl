#version 410 core
// The layer table, one texel per slot: each living layer's velocity from its sums (the
// predicted motion refined by one Lucas-Kanade step, or no motion when that explains the
// picture better), its spring driven by the change of velocity, and its end when it has
// lost its texels or settled; a free slot takes a newborn layer when the search found a
// motion that explains last frame's unexplained changes.
in vec2 uv;
layout( location = 0 ) out vec4 tableA;
layout( location = 1 ) out vec4 tableB;
uniform sampler2D tableATex; // last frame's table
uniform sampler2D tableBTex;
uniform sampler2D sums0Tex;
uniform sampler2D sums1Tex;
uniform sampler2D birthTex;  // the birth search, 25 x 25
uniform vec2 gridSize;
uniform float dt;
uniform float inertia;
uniform float warm;
uniform float birthSearched; // 1 when the birth search ran this frame

#include "ride_common.glsl"

const float kStiffness = 101.0;
const float kDamping = 7.0349129; // 2 x 0.35 x sqrt( kStiffness )
const float kMaxDisplacement = 0.08;
const float kMinTexels = 24.0;     // fewer, and the layer ends
const float kMinBirthPoints = 6.0; // lattice points a motion explains for a birth
const float kCalmFrames = 30.0;    // still and settled this long, and the layer ends

vec4 finiteOrZero( vec4 v )
{
    return mix( v, vec4( 0.0 ), bvec4( uvec4( isnan( v ) ) | uvec4( isinf( v ) ) ) );
}

// The motion of the birth search that explains the most points, in texels per frame (the
// slower of two that explain as many); z = 0 when it explains too few.
vec3 birthMotion()
{
    float best = 0.0;
    vec2 bestV = vec2( 0.0 );
    for ( int j = 0; j < kRideBirthSearch; j++ )
    {
        for ( int i = 0; i < kRideBirthSearch; i++ )
        {
            vec2 V = vec2( i, j ) - float( kRideBirthSearch / 2 );
            float explained = texelFetch( birthTex, ivec2( i, j ), 0 ).r;
            if ( explained > best || ( explained == best && dot( V, V ) < dot( bestV, bestV ) ) )
            {
                best = explained;
                bestV = V;
            }
        }
    }
    bool convincing = best >= kMinBirthPoints && length( bestV ) >= 1.0;
    return vec3( bestV, convincing ? 1.0 : 0.0 );
}

void main()
{
    int slot = int( gl_FragCoord.x );
    vec4 A = texelFetch( tableATex, ivec2( slot, 0 ), 0 );
    vec4 B = texelFetch( tableBTex, ivec2( slot, 0 ), 0 );
    vec2 lastVel = A.xy;
    vec2 vel;
    float state;

    if ( warm < 0.5 )
    {
        tableA = vec4( 0.0 );
        tableB = vec4( 0.0 );
        return;
    }

    if ( B.z > 0.5 )
    {
        vec4 s0 = texelFetch( sums0Tex, ivec2( slot, 0 ), 0 );
        vec4 s1 = texelFetch( sums1Tex, ivec2( slot, 0 ), 0 );
        float n = s0.w;
        if ( n < kMinTexels )
        {
            tableA = vec4( 0.0 );
            tableB = vec4( 0.0 );
            return;
        }
        vec2 predicted = lastVel * dt * gridSize;
        vec2 V;
        if ( length( predicted ) > 0.25 && s1.w <= s1.z )
        {
            V = vec2( 0.0 ); // stopped: standing still explains the picture better
        }
        else
        {
            // A flat layer's gradients are grain: its step is held near zero.
            float lambda = ( s0.x + s0.z ) * 0.02 + n * 1e-6;
            float det = ( s0.x + lambda ) * ( s0.z + lambda ) - s0.y * s0.y;
            vec2 step = -vec2( ( s0.z + lambda ) * s1.x - s0.y * s1.y,
                               ( s0.x + lambda ) * s1.y - s0.y * s1.x ) / max( det, 1e-12 );
            V = predicted + clamp( step, -2.0, 2.0 );
        }
        vel = V / gridSize / dt;
        state = 2.0;
    }
    else
    {
        // Only the lowest free slot takes a birth, so that one motion starts one layer; and
        // none the frame after a birth, while the newborn layer takes in the rest of its body.
        for ( int k = 0; k < kRideSlots; k++ )
        {
            float state = texelFetch( tableBTex, ivec2( k, 0 ), 0 ).z;
            if ( ( k < slot && state < 0.5 ) || ( state > 0.5 && state < 1.5 ) )
            {
                tableA = vec4( 0.0 );
                tableB = vec4( 0.0 );
                return;
            }
        }
        vec3 birth = birthSearched > 0.5 ? birthMotion() : vec3( 0.0 );
        // A motion a living layer already has is that layer's, not a new one: its texels
        // join it as they close up.
        for ( int k = 0; k < kRideSlots; k++ )
        {
            vec4 other = texelFetch( tableATex, ivec2( k, 0 ), 0 );
            if ( texelFetch( tableBTex, ivec2( k, 0 ), 0 ).z > 0.5 &&
                 length( other.xy * dt * gridSize - birth.xy ) < 3.0 )
                birth.z = 0.0;
        }
        if ( birth.z < 0.5 )
        {
            tableA = vec4( 0.0 );
            tableB = vec4( 0.0 );
            return;
        }
        vel = birth.xy / gridSize / dt;
        lastVel = vec2( 0.0 );
        A = vec4( 0.0 );
        B = vec4( 0.0 );
        state = 1.0;
    }

    // The spring, as the body physics drives it, once per layer.
    vec2 acc = clamp( ( vel - lastVel ) / dt, -6.0, 6.0 );
    vec2 sv = B.xy + ( -kStiffness * A.zw - kDamping * B.xy - acc * 3.0 * inertia ) * dt;
    vec2 D = clamp( A.zw + sv * dt, -kMaxDisplacement, kMaxDisplacement );

    bool calm = length( vel ) < 0.03 && length( D ) < 0.001 && length( sv ) < 0.01;
    float calmFrames = calm ? B.w + 1.0 : 0.0;
    if ( calmFrames > kCalmFrames )
    {
        tableA = vec4( 0.0 );
        tableB = vec4( 0.0 );
        return;
    }
    tableA = finiteOrZero( vec4( vel, D ) );
    tableB = finiteOrZero( vec4( sv, state, calmFrames ) );
}
