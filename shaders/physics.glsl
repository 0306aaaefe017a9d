#version 410 core
// Body physics on the field grid. The body's velocity comes from a regularised Lucas-Kanade
// flow estimate over the mask field's soft mask and luma, spread over the body and kept with
// a decay that is slower inside it; the velocity's change excites a damped spring (about
// 1.6 Hz, damping ratio 0.35), whose displacement effects ride with lag and overshoot.
//
// One draw writes both results: the spring state (spring velocity, and this frame's signal
// for the next frame's temporal derivative) to output 0 and physField (body velocity and
// displacement) to output 1. The flow window's samples lie on texel centres or halfway
// between them, so they are fetched unfiltered and averaged here, which is what filtered
// sampling at those points gives. With PHYS_LITERAL set to 1 the program is instead the
// two-draw form with filtered samples throughout: "stage" 0 writes the spring state, 1
// physField. Tests hold the two equal.
#ifndef PHYS_LITERAL
#define PHYS_LITERAL 0
#endif

in vec2 uv;
uniform sampler2D fieldTex; // this frame's mask field: g soft mask, a luma
uniform sampler2D physTex;  // physField so far: rg body velocity, ba spring displacement
uniform sampler2D physVTex; // spring state so far: rg spring velocity, b and a the last signal
uniform vec2 fieldTexel;
uniform float dt;      // frame interval, seconds
uniform float warm;    // 0 while the previous state is not valid yet
uniform float inertia; // "Inertia": how hard the body's acceleration drives the spring
#if PHYS_LITERAL
uniform float stage;
out vec4 fragColor;
#else
layout( location = 0 ) out vec4 springOut;
layout( location = 1 ) out vec4 physOut;
#endif

const float kStiffness = 101.0;
const float kDamping = 7.0349129; // 2 x 0.35 x sqrt( kStiffness )
const float kMaxDisplacement = 0.08;

// The flow's signal: the silhouette, with a quarter of luma for the texture inside it.
float signalOf( vec4 f ) { return 0.75 * f.g + 0.25 * f.a; }
float lastSignalOf( vec4 s ) { return 0.75 * s.b + 0.25 * s.a; }

// Sums of the flow's normal equations over the window.
struct FlowSums
{
    float xx, xy, yy, xt, yt;
};

void addWindowPoint( inout FlowSums s, vec2 g, float t, float w )
{
    s.xx += g.x * g.x * w;
    s.xy += g.x * g.y * w;
    s.yy += g.y * g.y * w;
    s.xt += g.x * t * w;
    s.yt += g.y * t * w;
}

#if PHYS_LITERAL

float sig( vec2 p ) { return signalOf( texture( fieldTex, p ) ); }

FlowSums flowWindow()
{
    vec2 e = fieldTexel;
    FlowSums s = FlowSums( 0.0, 0.0, 0.0, 0.0, 0.0 );
    for ( int j = -2; j <= 2; j++ )
    {
        for ( int i = -2; i <= 2; i++ )
        {
            vec2 q = uv + vec2( i, j ) * e * 1.5;
            vec2 g = vec2( ( sig( q + vec2( e.x, 0.0 ) ) - sig( q - vec2( e.x, 0.0 ) ) ) / ( 2.0 * e.x ),
                           ( sig( q + vec2( 0.0, e.y ) ) - sig( q - vec2( 0.0, e.y ) ) ) / ( 2.0 * e.y ) );
            float t = ( sig( q ) - lastSignalOf( texture( physVTex, q ) ) ) / dt;
            addWindowPoint( s, g, t, exp( -float( i * i + j * j ) * 0.25 ) );
        }
    }
    return s;
}

#else

ivec2 centre;
ivec2 lastTexel;

// Samples at h / 2 texels from the centre, h in half texels: the texel there, or the mean of
// the two or four it lies between. Clamping each texel to the grid is what clamp-to-edge
// filtering does.
vec4 fetchClamped( sampler2D tex, ivec2 t ) { return texelFetch( tex, clamp( centre + t, ivec2( 0 ), lastTexel ), 0 ); }

vec4 halfSample( sampler2D tex, ivec2 h )
{
    ivec2 lo = h >> 1; // floor( h / 2 ), also below 0
    ivec2 hi = ( h + 1 ) >> 1;
    vec4 a = fetchClamped( tex, lo );
    if ( lo.x != hi.x ) a = mix( a, fetchClamped( tex, ivec2( hi.x, lo.y ) ), 0.5 );
    if ( lo.y == hi.y ) return a;
    vec4 b = fetchClamped( tex, ivec2( lo.x, hi.y ) );
    if ( lo.x != hi.x ) b = mix( b, fetchClamped( tex, hi ), 0.5 );
    return mix( a, b, 0.5 );
}

float sigHalf( ivec2 h ) { return signalOf( halfSample( fieldTex, h ) ); }

// One point of the window, 1.5 texels apart: written out point by point rather than as a
// loop, so that every offset is a constant and each texel is fetched once however many
// points share it.
#define WINDOW_POINT( i, j )                                                                       \
    {                                                                                              \
        ivec2 q = ivec2( i, j ) * 3;                                                               \
        vec2 g = vec2( ( sigHalf( q + ivec2( 2, 0 ) ) - sigHalf( q - ivec2( 2, 0 ) ) ) / ( 2.0 * e.x ), \
                       ( sigHalf( q + ivec2( 0, 2 ) ) - sigHalf( q - ivec2( 0, 2 ) ) ) / ( 2.0 * e.y ) ); \
        float t = ( sigHalf( q ) - lastSignalOf( halfSample( physVTex, q ) ) ) / dt;                \
        addWindowPoint( s, g, t, exp( -float( i * i + j * j ) * 0.25 ) );                          \
    }

FlowSums flowWindow()
{
    centre = ivec2( gl_FragCoord.xy );
    lastTexel = textureSize( fieldTex, 0 ) - 1;
    vec2 e = fieldTexel;
    FlowSums s = FlowSums( 0.0, 0.0, 0.0, 0.0, 0.0 );
    WINDOW_POINT( -2, -2 ) WINDOW_POINT( -1, -2 ) WINDOW_POINT( 0, -2 ) WINDOW_POINT( 1, -2 ) WINDOW_POINT( 2, -2 )
    WINDOW_POINT( -2, -1 ) WINDOW_POINT( -1, -1 ) WINDOW_POINT( 0, -1 ) WINDOW_POINT( 1, -1 ) WINDOW_POINT( 2, -1 )
    WINDOW_POINT( -2, 0 ) WINDOW_POINT( -1, 0 ) WINDOW_POINT( 0, 0 ) WINDOW_POINT( 1, 0 ) WINDOW_POINT( 2, 0 )
    WINDOW_POINT( -2, 1 ) WINDOW_POINT( -1, 1 ) WINDOW_POINT( 0, 1 ) WINDOW_POINT( 1, 1 ) WINDOW_POINT( 2, 1 )
    WINDOW_POINT( -2, 2 ) WINDOW_POINT( -1, 2 ) WINDOW_POINT( 0, 2 ) WINDOW_POINT( 1, 2 ) WINDOW_POINT( 2, 2 )
    return s;
}

#endif

// The velocity around the texel, eight directions 2.5 texels out, weighted towards the body
// so that a limb moves as a whole.
vec2 neighbourVelocity()
{
    vec2 sum = vec2( 0.0 );
    float weights = 0.0;
    for ( int k = 0; k < 8; k++ )
    {
        float angle = 6.2831853 * float( k ) / 8.0;
        vec2 q = uv + vec2( cos( angle ), sin( angle ) ) * fieldTexel * 2.5;
        float wm = 0.3 + texture( fieldTex, q ).g;
        sum += texture( physTex, q ).rg * wm;
        weights += wm;
    }
    return sum / weights;
}

// Nothing non-finite may enter a target that the next frame reads.
vec4 finiteOrZero( vec4 v )
{
    for ( int k = 0; k < 4; k++ )
    {
        if ( isnan( v[ k ] ) || isinf( v[ k ] ) ) v[ k ] = 0.0;
    }
    return v;
}

void physicsStep( out vec4 spring, out vec4 phys )
{
    vec4 F = texture( fieldTex, uv );
    vec4 Pp = texture( physTex, uv );
    vec4 Vp = texture( physVTex, uv );

    // Regularised solve of the 2 x 2 normal equations.
    FlowSums s = flowWindow();
    float tr = s.xx + s.yy;
    float lambda = tr * 0.02 + 0.001;
    float det = ( s.xx + lambda ) * ( s.yy + lambda ) - s.xy * s.xy;
    vec2 vn = -vec2( ( s.yy + lambda ) * s.xt - s.xy * s.yt,
                     ( s.xx + lambda ) * s.yt - s.xy * s.xt ) / max( det, 1e-6 );
    vn = clamp( vn, -4.0, 4.0 );
    vn *= smoothstep( 0.03, 0.09, length( vn ) ); // below 0.03 uv/s: keying and sensor noise
    float w = smoothstep( 20.0, 200.0, tr ) * warm; // flow only where there is structure

    float inside = smoothstep( 0.3, 0.7, F.g );
    float keep = exp( -dt * mix( 4.0, 1.5, inside ) );
    vec2 vel = mix( mix( neighbourVelocity(), Pp.rg, 0.35 ) * keep, vn, w * 0.6 ) * warm;
    vec2 acc = clamp( ( vel - Pp.rg ) / dt, -6.0, 6.0 );

    // Semi-implicit: the new spring velocity moves the displacement in the same step.
    vec2 sv = Vp.rg + ( -kStiffness * Pp.ba - kDamping * Vp.rg - acc * 3.0 * inertia ) * dt;
    vec2 D = clamp( Pp.ba + sv * dt, -kMaxDisplacement, kMaxDisplacement );

    spring = finiteOrZero( vec4( sv * warm, F.g, F.a ) );
    phys = finiteOrZero( vec4( vel, D * warm ) );
}

void main()
{
#if PHYS_LITERAL
    vec4 spring;
    vec4 phys;
    physicsStep( spring, phys );
    fragColor = stage < 0.5 ? spring : phys;
#else
    physicsStep( springOut, physOut );
#endif
}
