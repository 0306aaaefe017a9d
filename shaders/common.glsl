
// QuorFX common library: the uniforms through which the framework passes hand
// their results to effect bodies, and the helpers bodies are written with.
// Colours are premultiplied; every texture lookup clamps its uv to 0..1 so a
// body can sample past the picture edge without reading garbage.

#define PI 3.14159265359
#define TAU 6.28318530718

uniform vec2 maxUV;             // used fraction of the input texture
uniform sampler2D maskField;    // r mask, g small blur, b large blur, a luma
uniform vec2 fieldTexel;        // one field texel in uv
uniform float beatClock;        // host bars elapsed, fractional
uniform sampler2D motionField;  // r motion history, g raw motion, b luma
uniform sampler2D physField;    // rg body velocity (uv/s), ba spring displacement (uv)
uniform sampler2D stateTex;     // effect memory from the previous frame
uniform vec2 stateTexel;
uniform float stateDt;
uniform int stateIter;
uniform sampler2D echoTex0;     // past frames, newest first
uniform sampler2D echoTex1;
uniform sampler2D echoTex2;
uniform sampler2D echoTex3;
uniform vec4 echoAge;           // age of each past frame in seconds
uniform int echoCount;
uniform sampler2D preTex;       // pre-pass result, drawn smaller
uniform vec2 preTexel;

// ---- field and memory access ----

vec4 motionAt( vec2 p ) { return texture( motionField, clamp( p, 0.0, 1.0 ) ); }
vec2 bodyVel( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).rg; }
vec2 inertiaD( vec2 p ) { return texture( physField, clamp( p, 0.0, 1.0 ) ).ba; }

vec4 echoAt( int i, vec2 p )
{
    vec2 q = clamp( p, 0.0, 1.0 );
    if ( i == 0 ) return texture( echoTex0, q );
    if ( i == 1 ) return texture( echoTex1, q );
    if ( i == 2 ) return texture( echoTex2, q );
    return texture( echoTex3, q );
}

vec4 stateAt( vec2 p ) { return texture( stateTex, clamp( p, 0.0, 1.0 ) ); }

// Unfiltered texel under p, so per-cell data written by a pass reads back exactly.
vec4 stateCell( vec2 p )
{
    ivec2 sz = textureSize( stateTex, 0 );
    ivec2 t = clamp( ivec2( clamp( p, 0.0, 1.0 ) * vec2( sz ) ), ivec2( 0 ), max( sz - 1, ivec2( 0 ) ) );
    return texelFetch( stateTex, t, 0 );
}

vec4 preAt( vec2 p ) { return texture( preTex, clamp( p, 0.0, 1.0 ) ); }

vec4 preCell( vec2 p )
{
    ivec2 sz = textureSize( preTex, 0 );
    ivec2 t = clamp( ivec2( clamp( p, 0.0, 1.0 ) * vec2( sz ) ), ivec2( 0 ), max( sz - 1, ivec2( 0 ) ) );
    return texelFetch( preTex, t, 0 );
}

vec4 field( vec2 p ) { return texture( maskField, clamp( p, 0.0, 1.0 ) ); }

// ---- coordinates ----

float ASPECT() { return resolution.x / max( resolution.y, 1.0 ); }
float PX() { return 1.0 / max( resolution.y, 1.0 ); }
vec2 toP( vec2 uv ) { return vec2( uv.x * ASPECT(), uv.y ); }
vec2 toUV( vec2 P ) { return vec2( P.x / ASPECT(), P.y ); }
mat2 rot2( float a ) { return mat2( cos( a ), sin( a ), -sin( a ), cos( a ) ); }

// ---- hashes: fract, multiply and add only, no sine (stable across drivers) ----

float hash11( float p )
{
    p = fract( p * 0.1031 );
    p = p * ( p + 33.33 );
    p = p * ( p + p );
    return fract( p );
}

float hash21( vec2 p )
{
    vec3 q = fract( vec3( p.x, p.y, p.x ) * 0.1031 );
    float s = q.x * ( q.y + 33.33 ) + q.y * ( q.z + 33.33 ) + q.z * ( q.x + 33.33 );
    q = q + s;
    return fract( ( q.x + q.y ) * q.z );
}

vec2 hash22( vec2 p )
{
    vec3 q = fract( vec3( p.x, p.y, p.x ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    float s = q.x * ( q.y + 33.33 ) + q.y * ( q.z + 33.33 ) + q.z * ( q.x + 33.33 );
    q = q + s;
    return vec2( fract( ( q.x + q.y ) * q.z ), fract( ( q.x + q.z ) * q.y ) );
}

vec3 hash32( vec2 p )
{
    vec3 q = fract( vec3( p.x, p.y, p.x ) * vec3( 0.1031, 0.1030, 0.0973 ) );
    float s = q.x * ( q.y + 33.33 ) + q.y * ( q.x + 33.33 ) + q.z * ( q.z + 33.33 );
    q = q + s;
    return vec3( fract( ( q.x + q.y ) * q.z ), fract( ( q.x + q.z ) * q.y ), fract( ( q.y + q.z ) * q.x ) );
}

// ---- noise ----

float vnoise( vec2 p )
{
    vec2 i = floor( p );
    vec2 f = fract( p );
    vec2 u = f * f * ( 3.0 - 2.0 * f );
    float a = hash21( i );
    float b = hash21( i + vec2( 1.0, 0.0 ) );
    float c = hash21( i + vec2( 0.0, 1.0 ) );
    float d = hash21( i + vec2( 1.0, 1.0 ) );
    return mix( mix( a, b, u.x ), mix( c, d, u.x ), u.y );
}

// Simplex noise without lookup tables (mod-289 permutation polynomial).
vec3 _m289( vec3 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _m289( vec4 x ) { return x - floor( x * ( 1.0 / 289.0 ) ) * 289.0; }
vec4 _perm( vec4 x ) { return _m289( ( ( x * 34.0 ) + 1.0 ) * x ); }
vec4 _tis( vec4 r ) { return 1.79284291400159 - 0.85373472095314 * r; }

float snoise( vec3 v )
{
    const vec2 C = vec2( 1.0 / 6.0, 1.0 / 3.0 );
    const vec4 D = vec4( 0.0, 0.5, 1.0, 2.0 );

    vec3 i = floor( v + dot( v, C.yyy ) );
    vec3 x0 = v - i + dot( i, C.xxx );

    vec3 g = step( x0.yzx, x0.xyz );
    vec3 l = 1.0 - g;
    vec3 i1 = min( g, l.zxy );
    vec3 i2 = max( g, l.zxy );

    vec3 x1 = x0 - i1 + C.x;
    vec3 x2 = x0 - i2 + C.y;
    vec3 x3 = x0 - 0.5;

    i = _m289( i );
    vec4 p = _perm( _perm( _perm( i.z + vec4( 0.0, i1.z, i2.z, 1.0 ) )
                           + i.y + vec4( 0.0, i1.y, i2.y, 1.0 ) )
                    + i.x + vec4( 0.0, i1.x, i2.x, 1.0 ) );

    // Gradients on a 7x7 grid folded onto an octahedron.
    float n = 0.142857142857;
    vec3 ns = n * D.wyz - D.xzx;
    vec4 j = p - 49.0 * floor( p * ns.z * ns.z );
    vec4 x_ = floor( j * ns.z );
    vec4 y_ = floor( j - 7.0 * x_ );

    vec4 x = x_ * ns.x + ns.y;
    vec4 y = y_ * ns.x + ns.y;
    vec4 h = 1.0 - abs( x ) - abs( y );

    vec4 b0 = vec4( x.x, x.y, y.x, y.y );
    vec4 b1 = vec4( x.z, x.w, y.z, y.w );
    vec4 s0 = floor( b0 ) * 2.0 + 1.0;
    vec4 s1 = floor( b1 ) * 2.0 + 1.0;
    vec4 sh = -step( h, vec4( 0.0 ) );

    vec4 a0 = b0.xzyw + s0.xzyw * sh.xxyy;
    vec4 a1 = b1.xzyw + s1.xzyw * sh.zzww;

    vec3 p0 = vec3( a0.x, a0.y, h.x );
    vec3 p1 = vec3( a0.z, a0.w, h.y );
    vec3 p2 = vec3( a1.x, a1.y, h.z );
    vec3 p3 = vec3( a1.z, a1.w, h.w );
    vec4 norm = _tis( vec4( dot( p0, p0 ), dot( p1, p1 ), dot( p2, p2 ), dot( p3, p3 ) ) );
    p0 *= norm.x;
    p1 *= norm.y;
    p2 *= norm.z;
    p3 *= norm.w;

    vec4 m = max( 0.6 - vec4( dot( x0, x0 ), dot( x1, x1 ), dot( x2, x2 ), dot( x3, x3 ) ), 0.0 );
    m = m * m;
    return 42.0 * dot( m * m, vec4( dot( p0, x0 ), dot( p1, x1 ), dot( p2, x2 ), dot( p3, x3 ) ) );
}

float fbm2( vec2 p )
{
    float s = 0.0;
    float a = 0.5;
    for ( int k = 0; k < 5; k++ )
    {
        s = s + a * vnoise( p );
        p = ( rot2( 0.5 ) * p ) * 2.03 + 11.7;
        a = a * 0.5;
    }
    return s / 0.96875; // sum of the five amplitudes, keeps the result in 0..1
}

float fbm3( vec3 p )
{
    float s = 0.0;
    float a = 0.5;
    for ( int k = 0; k < 4; k++ )
    {
        s = s + a * snoise( p );
        p = p * 2.02 + vec3( 5.1, 1.7, 9.3 );
        a = a * 0.5;
    }
    return 0.5 + 0.5 * s / 0.9375;
}

// ---- colour and input ----

float luma( vec3 c ) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }

vec4 srcPM( vec2 p ) { return texture( inputTexture, clamp( p, 0.0, 1.0 ) * maxUV ); }

vec3 srcRGB( vec2 p )
{
    vec4 c = srcPM( p );
    return c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
}

// Person mask at full resolution, honouring Scope / Mask_Source / Luma_Key.
float maskAt( vec2 p )
{
    vec4 c = srcPM( p );
    if ( Scope < 0.5 ) return 1.0;
    int m = int( Mask_Source + 0.5 );
    if ( m == 1 )
    {
        vec3 s = c.a > 1e-4 ? c.rgb / c.a : vec3( 0.0 );
        return smoothstep( Luma_Key - 0.04, Luma_Key + 0.04, luma( s ) ) * step( 1e-4, c.a );
    }
    if ( m == 2 ) return 1.0;
    return c.a;
}

vec3 hex( int h )
{
    return vec3( float( ( h >> 16 ) & 255 ), float( ( h >> 8 ) & 255 ), float( h & 255 ) ) / 255.0;
}

vec3 grad4( float t, vec3 a, vec3 b, vec3 c, vec3 d )
{
    float u = clamp( t, 0.0, 1.0 ) * 3.0;
    if ( u < 1.0 ) return mix( a, b, u );
    if ( u < 2.0 ) return mix( b, c, u - 1.0 );
    return mix( c, d, u - 2.0 );
}

// ---- field shape and relief ----

// For the blurred mask channels this points towards the inside of the person.
vec2 fieldGrad( vec2 p, int ch )
{
    vec2 e = fieldTexel * 1.5;
    return vec2( ( field( p + vec2( e.x, 0.0 ) )[ ch ] - field( p - vec2( e.x, 0.0 ) )[ ch ] ) / ( 2.0 * e.x ),
                 ( field( p + vec2( 0.0, e.y ) )[ ch ] - field( p - vec2( 0.0, e.y ) )[ ch ] ) / ( 2.0 * e.y ) );
}

// Straight colour relit as a volume: the blurred mask is an inflated height
// field, luma adds fine relief. Normalised so a flat field keeps its colour.
vec3 vol3D( vec3 col, vec2 uv, float amt )
{
    if ( amt <= 0.001 ) return col;

    vec2 e = fieldTexel * 2.0;
    vec4 F = field( uv );
    vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
    vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
    vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
    vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );

    vec2 gB = vec2( Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35,
                    Fy1.b * 0.65 + Fy1.g * 0.35 - Fy0.b * 0.65 - Fy0.g * 0.35 );
    vec2 gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, F.r ); // relief only inside the mask
    vec2 gM = vec2( Fx1.r - Fx0.r, Fy1.r - Fy0.r );                     // crisp edge, feeds the rim

    vec3 N = normalize( vec3( -( gB * 7.0 + gM * 1.2 + gL * 1.8 ), 1.0 ) );
    vec3 Ld = normalize( vec3( -0.45, 0.55, 0.7 ) );
    vec3 H = normalize( Ld + vec3( 0.0, 0.0, 1.0 ) );

    float flatD = 0.3 + 1.0 * Ld.z;
    float flatS = pow( H.z, 40.0 );
    float dif = ( 0.3 + 1.0 * clamp( dot( N, Ld ), 0.0, 1.0 ) ) / flatD;
    float rim = pow( 1.0 - clamp( N.z, 0.0, 1.0 ), 1.6 );
    float spc = max( pow( clamp( dot( N, H ), 0.0, 1.0 ), 40.0 ) - flatS, 0.0 );
    float ao = mix( 1.0, smoothstep( 0.0, 0.6, F.b ) * 0.45 + 0.55, step( 0.02, 1.0 - F.b ) );

    vec3 lit = col * dif * ao + ( col * 0.6 + 0.4 ) * rim * 0.7 + vec3( spc, spc, spc ) * 0.55;
    return mix( col, lit, amt * smoothstep( 0.02, 0.25, F.r + F.g * 0.5 ) );
}

vec4 vol3DPM( vec4 pm, vec2 uv, float amt )
{
    vec3 c = pm.a > 1e-4 ? pm.rgb / pm.a : vec3( 0.0 );
    return vec4( vol3D( c, uv, amt ) * pm.a, pm.a );
}

// ---- compositing (premultiplied) ----

vec4 outPM( vec3 c, float a )
{
    float a1 = clamp( a, 0.0, 1.0 );
    return vec4( clamp( c, 0.0, 1.0 ) * a1, a1 );
}

// Last line of defence before output: never hand the host NaN, inf or rgb > a.
vec4 safePM( vec4 c )
{
    if ( any( isnan( c ) ) || any( isinf( c ) ) ) return vec4( 0.0 );
    vec4 k = clamp( c, 0.0, 1.0 );
    return vec4( min( k.rgb, vec3( k.a ) ), k.a );
}

vec4 over( vec4 top, vec4 under ) { return top + under * ( 1.0 - top.a ); }

void hudOver( inout vec3 col, inout float alpha, vec4 hud )
{
    float na = hud.a + alpha * ( 1.0 - hud.a );
    if ( na > 1e-4 ) col = ( hud.rgb + col * alpha * ( 1.0 - hud.a ) ) / na;
    alpha = na;
}

// ---- physics in P space ----

vec2 bodyVelP( vec2 p )
{
    vec2 v = bodyVel( p ) * 1.6;
    return vec2( v.x * ASPECT(), v.y );
}

vec2 inertiaP( vec2 p )
{
    vec2 d = inertiaD( p );
    return vec2( d.x * ASPECT(), d.y ) * Inertia;
}

// ---- Studio 3D ----

// A glossy tube lying along the contour where the large-blur channel crosses the level
// 0.5 + 0.2 x inset, with slowly drifting lumps. Premultiplied; transparent away from it.
vec4 rimTube3( vec2 uv, float width, vec3 c0, vec3 c1, vec3 hi, float gloss, float inset,
               float lumpy )
{
    if ( width <= 0.001 ) return vec4( 0.0 );
    float hw = 0.05 + 0.14 * width; // half width, in field units
    float cb = 0.5 + inset * 0.2;
    vec2 pp = uv * vec2( ASPECT(), 1.0 );
    float nz = ( fbm2( pp * 7.0 + vec2( 0.0, time * 0.1 ) ) - 0.5 ) * lumpy * 1.2;
    float w = 1.0 - abs( field( uv ).b - cb ) / hw + nz;
    if ( w <= 0.0 ) return vec4( 0.0 );

    vec2 e = fieldTexel * 1.5;
    float wx = abs( field( uv + vec2( e.x, 0.0 ) ).b - cb ) - abs( field( uv - vec2( e.x, 0.0 ) ).b - cb );
    float wy = abs( field( uv + vec2( 0.0, e.y ) ).b - cb ) - abs( field( uv - vec2( 0.0, e.y ) ).b - cb );
    float prof = sqrt( clamp( w, 0.0, 1.0 ) ); // circular cross-section
    vec3 N = normalize( vec3( vec2( wx, wy ) / hw * 5.0 / max( prof, 0.2 ) + vec2( nz, nz ) * 0.6, 1.0 ) );

    vec3 Ld = normalize( vec3( -0.4, 0.6, 0.7 ) );
    float df = max( dot( N, Ld ), 0.0 );
    float sp = pow( max( dot( reflect( -Ld, N ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 20.0 + 60.0 * gloss );
    float fr = pow( 1.0 - N.z, 2.0 );
    vec3 col = mix( c0, c1, df ) * ( 0.45 + 0.7 * df ) + hi * sp * ( 0.4 + gloss ) + c1 * fr * 0.35;
    float al = smoothstep( 0.0, 0.15, w );
    return vec4( col * al, al );
}

// Relights a premultiplied colour as a lit, domed volume shaped by the keyed silhouette, with
// a key light that swings with the body's motion, a fill, a rim tube in the effect's own
// material and a drop shadow under what is not covered yet. relief, edge and shadow 0 give fx
// back. The result is never negative or NaN, and no component exceeds 1; colour may exceed
// alpha where the rim's and the coat's highlights shine over an empty background, which
// premultiplied compositing then adds as a glow.
vec4 make3DPM( vec4 fx, vec2 uv, float relief, float edge, float shadow )
{
    vec2 e = fieldTexel * 2.0;
    vec4 F = field( uv );
    vec4 Fx1 = field( uv + vec2( e.x, 0.0 ) );
    vec4 Fx0 = field( uv - vec2( e.x, 0.0 ) );
    vec4 Fy1 = field( uv + vec2( 0.0, e.y ) );
    vec4 Fy0 = field( uv - vec2( 0.0, e.y ) );
    vec2 gB = vec2( Fx1.b * 0.65 + Fx1.g * 0.35 - Fx0.b * 0.65 - Fx0.g * 0.35,
                    Fy1.b * 0.65 + Fy1.g * 0.35 - Fy0.b * 0.65 - Fy0.g * 0.35 );
    vec2 gL = vec2( Fx1.a - Fx0.a, Fy1.a - Fy0.a ) * step( 0.2, F.r );
    vec3 N = normalize( vec3( -( gB * 7.5 + gL * 2.2 ) * relief, 1.0 ) );

    vec3 c = fx.a > 1e-4 ? fx.rgb / fx.a : vec3( 0.0 );
    float cm = max( c.r, max( c.g, c.b ) );
    vec3 hueC = cm > 1e-3 ? c / cm : vec3( 1.0 ); // the effect's own hue at full value

    vec2 bv = bodyVel( uv ) * 1.6;
    vec3 V = vec3( 0.0, 0.0, 1.0 );
    vec3 Lk = normalize( vec3( -0.45 - bv.x * 0.5, 0.62 - bv.y * 0.5, 0.62 ) );
    vec3 Lr = normalize( vec3( 0.75, 0.25, -0.35 ) );
    vec3 Lf = normalize( vec3( 0.5, -0.3, 0.8 ) );
    float dk = max( dot( N, Lk ), 0.0 );
    float df = max( dot( N, Lf ), 0.0 );
    float wrapR = clamp( ( dot( N, Lr ) + 0.55 ) / 1.55, 0.0, 1.0 );
    float fres = pow( 1.0 - max( N.z, 0.0 ), 2.5 );
    vec3 Hk = normalize( Lk + V );
    float coat = pow( max( dot( N, Hk ), 0.0 ), 110.0 );
    float broad = pow( max( dot( N, Hk ), 0.0 ), 14.0 );
    float ao = mix( 0.55, 1.0, smoothstep( 0.45, 0.92, F.b ) );

    vec3 lit = c * ( vec3( 1.0, 0.96, 0.9 ) * dk * 1.0 + vec3( 0.75, 0.85, 1.0 ) * df * 0.28 + 0.4 ) * ao
             + vec3( 1.0, 0.97, 0.92 ) * ( coat * 0.95 + broad * 0.18 )
             + mix( vec3( 0.65, 0.8, 1.0 ), hueC, 0.65 ) * fres * wrapR * 0.9;
    lit = 1.0 - exp( -lit * 1.7 );
    float grey = dot( lit, vec3( 0.299, 0.587, 0.114 ) );
    lit = mix( vec3( grey ), lit, 1.18 );
    vec4 r = vec4( mix( c, lit, clamp( relief * 1.1, 0.0, 1.0 ) ) * fx.a, fx.a );

    // The rim in the effect's own colour, or the source's just inside the body.
    vec2 g = fieldGrad( uv, 2 );
    vec2 inw = length( g ) > 1e-3 ? normalize( g ) * 0.015 : vec2( 0.0 );
    vec4 s4 = srcPM( uv + inw );
    vec3 tint = fx.a > 0.25 ? c : ( s4.a > 1e-3 ? s4.rgb / s4.a : vec3( 0.6 ) );
    vec4 rim = rimTube3( uv, edge, tint * 0.3, tint * 1.15 + 0.05, vec3( 1.0 ), 0.9, 0.35, 0.55 );
    vec4 res = over( rim, r );

    // A soft drop shadow offset right and down, and a tight contact shadow.
    float sh = smoothstep( 0.05, 0.55, field( uv - vec2( 0.02, -0.032 ) ).b ) * 0.55
             + smoothstep( 0.3, 0.6, field( uv - vec2( 0.004, -0.006 ) ).b ) * 0.35;
    res = over( res, vec4( 0.0, 0.0, 0.0, clamp( sh * shadow, 0.0, 0.9 ) * ( 1.0 - res.a ) ) );

    // Saturating away from grey and the rim's highlights can overshoot either way.
    for ( int k = 0; k < 4; k++ )
    {
        res[ k ] = isnan( res[ k ] ) ? 0.0 : clamp( res[ k ], 0.0, 1.0 );
    }
    return res;
}
