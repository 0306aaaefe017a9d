#version 410 core
// Debris drawing: the 96 pieces composited with the effect's picture, into the host's
// framebuffer. Each piece is a small lit object in a shallow space in front of and behind the
// performer, one of nine shapes set by the material, textured from its atlas tile, tilted and
// spun, with motion blur, depth of field, a soft floor shadow, glow for emissive materials and
// a blur-out at the end of its life. Pieces toward the camera pass in front of the picture;
// the others show only where it is transparent.
//
// With DEBRIS_CULL (the default) a pixel visits only the pieces its tile's mask names: the
// debris reach pass marks every piece whose reach circle, or floor shadow, can touch a tile,
// and the pieces are visited in index order, so the output equals the full loop's bit for
// bit. DEBRIS_PICTURE_ONLY compiles the program for where no piece reaches, which visits
// none; DEBRIS_CULL 0 the full loop over all 96. DEBRIS_SHAPE, when defined, compiles that
// one shape in place of choosing by mShape.
//
// The frame position comes from the pixel's own coordinates, not from an interpolated
// varying, so that it does not depend on the geometry drawn: the culled draw covers the frame
// tile by tile, the full loop with one quad, and both see the same numbers.
#ifndef DEBRIS_CULL
#define DEBRIS_CULL 1
#endif
#include "debris_common.glsl"

out vec4 fragColor;

uniform sampler2D fxTex;    // the effect's picture, premultiplied
uniform sampler2D atlasTex; // the pieces' tiles
uniform sampler2D reachTex; // per tile: which pieces can touch it, 24 bits a component
uniform vec4 viewport;      // the draw's viewport: x, y, width, height, in pixels
uniform float ptime;

// What main sets first, the same for every piece at a pixel: the pixel's place in the frame,
// 0..1, the light the picture around it throws on a piece, and the picture's colour on the
// floor below it.
vec2 uv;
vec3 env;
vec3 floorColour;
const vec3 Lk = vec3( -0.4472, 0.6202, 0.6202 );
const vec3 WHITE = vec3( 1.0 );

vec3 unpm( vec4 c, vec3 d ) { return c.a > 1e-3 ? c.rgb / c.a : d; }

float satan( float y, float x ) { return abs( x ) + abs( y ) < 1e-20 ? 0.0 : atan( y, x ); }

int shape()
{
#ifdef DEBRIS_SHAPE
    return DEBRIS_SHAPE;
#else
    return mShape;
#endif
}

// Everything a piece adds to a pixel, gathered over the pieces.
struct Layers
{
    vec4 front;
    vec4 back;
    vec3 glowFront;
    vec3 glowBack;
    float shadow;
};

vec4 tileAt( int i, vec2 t )
{
    return texture( atlasTex, ( vec2( atlasTile( i ) ) + t ) / vec2( DEBRIS_ATLAS_COLUMNS, DEBRIS_ATLAS_ROWS ) );
}

// The soft shadow a low piece casts on the floor, the bottom 8% of the frame. It ends where
// it has fallen below exp(-100) of its strength, so that the reach pass can bound it.
void pieceShadow( int i, vec2 P, inout Layers layers )
{
    Placement p = place( i );
    float hgt = p.L0.y - 0.03;
    if ( hgt < 0.2 && uv.y < 0.08 )
    {
        float lifeNow = texelFetch( s1Tex, ivec2( i, 0 ), 0 ).x;
        vec2 sp = vec2( P.x - p.cp.x, ( P.y - 0.03 ) * 5.0 );
        float spread = shadowSpread( p );
        if ( !( dot( sp, sp ) <= 100.0 * spread ) ) return;
        layers.shadow = max( layers.shadow, exp( -dot( sp, sp ) / spread ) * exp( -12.0 * max( hgt, 0.0 ) ) *
                                                ( lifeNow >= 0.001 ? 1.0 : 0.0 ) * 0.5 );
    }
}

void drawPiece( int i, vec2 P, inout Layers layers )
{
    Placement p = place( i );
    vec4 L0 = p.L0;
    vec4 L2 = p.L2;
    vec4 L3 = p.L3;
    float z = L3.x;
    float persp = p.persp;
    vec2 cp = p.cp;
    vec2 vP = seenVelocity( p );
    float spd = length( vP );
    float sz0 = p.sz0;
    float ext = pieceReach( p, spd );
    vec2 dp0 = P - cp;

    // Written so that a NaN anywhere fails it.
    if ( !( dot( dp0, dp0 ) <= ext * ext ) ) return;
    vec4 L1 = texelFetch( s1Tex, ivec2( i, 0 ), 0 );
    float life = L1.x;
    if ( !( life > 0.0 ) ) return;

    int sh = shape();
    float age = ( 1.0 - life ) * mLife;
    float ph = L2.y;
    float endB = 1.0 - smoothstep( 0.0, 0.5, life );
    float sz = sz0 * ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + 0.35 * endB );

    vec2 dp = dp0 - vec2( mFlutA / max( mFlutW, 1e-3 ) * sin( mFlutW * age + ph ), 0.0 ) * persp;
    float blurLen = spd * lastDt * 0.5 / max( sz, 1e-4 );
    if ( spd > 1e-4 && sh != DEBRIS_SHAPE_DROP && sh != DEBRIS_SHAPE_STREAK )
    {
        vec2 e = vP / spd;
        dp -= e * dot( dp, e ) * ( 1.0 - 1.0 / ( 1.0 + blurLen ) ); // one frame of shutter
    }
    if ( mQuant > 0.5 )
    {
        float q = max( sz, 0.004 );
        dp = P - ( floor( cp / q ) + 0.5 ) * q;
    }

    float ang = L1.z + ( mFlutW > 0.0 ? 0.7 * sin( mFlutW * age + 1.3 * ph ) : 0.0 );
    float tilt = L3.z + ( mFlutW > 0.0 ? 0.9 * sin( 0.7 * mFlutW * age + ph ) : 0.0 );
    float ct = cos( tilt );
    float fore = max( abs( ct ), sh == DEBRIS_SHAPE_LEAF ? 0.38 : 0.2 ); // the 3D flip foreshortens
    float ca = cos( ang );
    float sa = sin( ang );
    vec2 l = vec2( ca * dp.x + sa * dp.y, -sa * dp.x + ca * dp.y ) / sz;
    vec2 lf = vec2( l.x / fore, l.y );

    vec3 n = normalize( vec3( ca * sin( tilt ), sa * sin( tilt ), ct ) );
    float dif = abs( dot( n, Lk ) );
    float backside = ct < 0.0 ? 0.62 : 1.0;

    vec2 tuv = clamp( lf / 2.0 + 0.5, 0.02, 0.98 );
    float emissive = 0.0;
    float thick = 0.0; // how much side face shows
    float m = 0.0;
    vec4 c = vec4( 0.0 );
    if ( sh == DEBRIS_SHAPE_FLAKE )
    {
        float th = satan( lf.y, lf.x );
        float rr = 0.72 + 0.14 * sin( 3.0 * th + ph ) + 0.08 * sin( 5.0 * th + 1.7 * ph );
        float r = length( lf );
        m = 1.0 - smoothstep( rr - 0.06, rr, r );
        thick = smoothstep( rr - 0.12 - ( 1.0 - fore ) * 0.25, rr - 0.04, r ) * 0.35;
        c = tileAt( i, tuv );
    }
    else if ( sh == DEBRIS_SHAPE_SHARD )
    {
        float nn = 3.0 + floor( fract( 0.37 * ph ) * 3.0 );
        float th = satan( lf.y, lf.x ) + ph;
        float rp = cos( 3.14159 / nn ) / cos( mod( th, 6.28318 / nn ) - 3.14159 / nn );
        float r = length( lf );
        m = 1.0 - smoothstep( 0.82 * rp - 0.03, 0.82 * rp, r );
        thick = smoothstep( 0.82 * rp - 0.1 - ( 1.0 - fore ) * 0.35, 0.82 * rp - 0.02, r );
        c = tileAt( i, tuv );
        c.rgb += 0.3 * thick * c.a;
    }
    else if ( sh == DEBRIS_SHAPE_LEAF )
    {
        float w = 0.42 * pow( max( 1.0 - lf.y * lf.y, 0.0 ), 0.7 );
        m = ( 1.0 - smoothstep( w - 0.05, w, abs( lf.x ) ) ) * ( abs( lf.y ) <= 1.0 ? 1.0 : 0.0 );
        thick = smoothstep( w - 0.1, w - 0.02, abs( lf.x ) ) * 0.25;
        c = tileAt( i, tuv );
        c.rgb *= 0.85 + 0.3 * smoothstep( -0.4, 0.4, lf.x );
        c.rgb += vec3( 0.12, 0.14, 0.05 ) * exp( -90.0 * lf.x * lf.x ) * c.a;
    }
    else if ( sh == DEBRIS_SHAPE_DROP )
    {
        vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, -1.0 );
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        q.x /= 1.0 + mStretch * spd * 8.0 + blurLen;
        m = 1.0 - smoothstep( 0.85, 1.0, length( q ) );
        vec3 body = unpm( tileAt( i, vec2( 0.5 ) ), vec3( 0.6 ) );
        vec3 nd = vec3( 0.9 * q, sqrt( max( 1.0 - 0.81 * dot( q, q ), 0.0 ) ) );
        float fr = ( 1.0 - nd.z ) * ( 1.0 - nd.z ) * ( 1.0 - nd.z );
        vec3 col = mix( body * 1.05 + 0.08, env + body * 0.6 + 0.25, fr ) +
                   WHITE * pow( max( dot( reflect( -Lk, nd ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 50.0 ) * 1.6;
        c = vec4( col, 0.85 + 0.15 * fr );
        n = nd;
        dif = 1.0;
        backside = 1.0;
    }
    else if ( sh == DEBRIS_SHAPE_CLOUD )
    {
        float rot = age * ( 0.6 + 0.4 * fract( ph ) );
        vec2 o1 = vec2( cos( ph + rot ), sin( ph + rot ) ) * 0.45;
        vec2 o2 = vec2( cos( 1.7 * ph - rot ), sin( 1.7 * ph - rot ) ) * 0.4;
        m = ( exp( -2.2 * dot( l, l ) ) + 0.7 * exp( -3.0 * dot( l - o1, l - o1 ) ) +
              0.6 * exp( -3.5 * dot( l - o2, l - o2 ) ) ) * 0.32;
        c = vec4( unpm( tileAt( i, clamp( 0.15 * l + 0.5, 0.02, 0.98 ) ), vec3( 0.5 ) ), 1.0 );
        emissive = mAdditive;
    }
    else if ( sh == DEBRIS_SHAPE_STAR )
    {
        float r = length( l );
        float tw = 0.55 + 0.45 * sin( ptime * ( 14.0 + 10.0 * fract( ph ) ) + 5.0 * ph );
        m = ( exp( -14.0 * r * r ) + ( exp( -22.0 * abs( l.x ) ) * exp( -1.5 * l.y * l.y ) +
                                       exp( -22.0 * abs( l.y ) ) * exp( -1.5 * l.x * l.x ) ) * 0.5 ) *
            mix( 1.0, tw, mTwinkle );
        c = vec4( mix( unpm( tileAt( i, vec2( 0.5 ) ), WHITE ), WHITE, 0.35 ) * 1.6, 1.0 );
        emissive = 1.0;
    }
    else if ( sh == DEBRIS_SHAPE_STREAK )
    {
        vec2 e = spd > 1e-4 ? vP / spd : vec2( 0.0, 1.0 );
        vec2 q = vec2( dot( dp, e ), e.x * dp.y - e.y * dp.x ) / sz;
        float len = 1.0 + mStretch * spd * 14.0 + blurLen;
        float along = clamp( q.x / len, -1.0, 0.3 );
        m = exp( -6.0 * q.y * q.y ) * smoothstep( -1.0, -0.2, along ) *
            ( 1.0 - smoothstep( 0.0, 0.3, q.x / len ) ) *
            mix( 1.0, 0.7 + 0.3 * sin( 30.0 * ptime + 7.0 * ph ), mTwinkle );
        float cool = smoothstep( 0.0, 1.0, age / max( mLife, 1e-3 ) );
        c = vec4( mix( mix( unpm( tileAt( i, vec2( 0.5 ) ), vec3( 1.0, 0.7, 0.3 ) ),
                            vec3( 1.0, 0.95, 0.8 ), 0.4 ) * 1.8,
                       vec3( 1.0, 0.35, 0.08 ), 0.6 * cool ),
                  1.0 );
        emissive = 1.0;
    }
    else if ( sh == DEBRIS_SHAPE_GRAIN )
    {
        m = 1.0 - smoothstep( 0.7, 1.0, length( l ) );
        c = vec4( unpm( tileAt( i, vec2( 0.5 ) ), vec3( 0.7 ) ) * ( 0.8 + 0.4 * h21( vec2( float( i ), 3.0 ) ) ),
                  1.0 );
    }
    else
    {
        if ( h21( vec2( float( i ), floor( 15.0 * ptime ) ) ) < 0.18 ) return; // blinks out
        vec2 lq = dp / sz;
        float edge = max( abs( lq.x ), abs( lq.y ) );
        m = edge <= 0.7 ? 1.0 : 0.0;
        thick = edge >= 0.55 ? 0.4 : 0.0;
        c = tileAt( i, clamp( lq / 2.0 + 0.5, 0.02, 0.98 ) );
    }

    if ( emissive < 0.5 && sh != DEBRIS_SHAPE_DROP )
    {
        vec3 alb = unpm( c, vec3( 0.5 ) );
        float nearFloor = exp( -10.0 * max( L0.y - 0.03, 0.0 ) );
        vec3 floorBounce = floorColour * 0.25 * nearFloor;
        vec3 col = alb * ( 0.34 + 0.8 * dif ) * backside + env * alb * 0.45 + floorBounce * alb;
        col = mix( col, 0.55 * col, thick );
        if ( sh == DEBRIS_SHAPE_SHARD || sh == DEBRIS_SHAPE_DROP || sh == DEBRIS_SHAPE_PIXEL_BLOCK )
        {
            col += WHITE * pow( max( dot( reflect( -Lk, n ), vec3( 0.0, 0.0, 1.0 ) ), 0.0 ), 40.0 ) * 0.8;
        }
        c = vec4( min( col, 1.0 ) * c.a, c.a );
    }
    c.rgb *= 0.72 + 0.56 * fract( 3.17 * ph ); // variety

    if ( sh == DEBRIS_SHAPE_CLOUD ) m /= ( 1.0 + mExpand * ( 1.0 - life ) ) * ( 1.0 + mExpand * ( 1.0 - life ) );
    if ( sh == DEBRIS_SHAPE_STAR ) m += 0.18 / ( 1.0 + 10.0 * dot( l, l ) ); // halo

    float b = 0.85 * exp( -1.6 * dot( lf, lf ) );
    m = mix( m, min( m, b ) + 0.35 * b, endB ) * ( 1.0 - 0.85 * endB ); // blurs out at the end

    float dof = clamp( 0.35 * abs( z ), 0.0, 0.6 );
    m *= 1.0 - 0.35 * dof;
    if ( z > 0.0 ) c.rgb *= 1.0 - clamp( 0.18 * z, 0.0, 0.45 );
    m *= smoothstep( 0.0, 0.3, life ) / ( 1.0 + 0.3 * blurLen );
    if ( !( m > 0.001 ) ) return;

    bool front = z < -0.05;
    if ( emissive > 0.0 )
    {
        if ( front ) layers.glowFront += c.rgb * m * emissive;
        else layers.glowBack += c.rgb * m * emissive;
        c *= 1.0 - emissive;
    }
    c *= m;
    if ( front ) layers.front = c + layers.front * ( 1.0 - c.a );
    else layers.back = c + layers.back * ( 1.0 - c.a );
}

// The pieces a tile's marks name, 24 to a component, taken in index order by one loop: a
// software rasteriser runs a loop's body at least once even when no pixel needs it, so an
// inner loop per component would cost four bodies at every pixel.
int marks( ivec4 words )
{
    return bitCount( words.x ) + bitCount( words.y ) + bitCount( words.z ) + bitCount( words.w );
}

int nextMarked( inout ivec4 words )
{
    int word = words.x != 0 ? 0 : words.y != 0 ? 1 : words.z != 0 ? 2 : 3;
    int bits = words[ word ];
    words[ word ] = bits & ( bits - 1 );
    return word * 24 + findLSB( bits );
}

void main()
{
    uv = ( gl_FragCoord.xy - viewport.xy ) / viewport.zw;
    vec2 P = vec2( uv.x * aspect, uv.y );
    vec4 f = texture( fxTex, uv );
    Layers layers = Layers( vec4( 0.0 ), vec4( 0.0 ), vec3( 0.0 ), vec3( 0.0 ), 0.0 );

#if defined( DEBRIS_PICTURE_ONLY )
    // Where no piece reaches: the picture alone.
#else
    vec4 envS = texture( fxTex, uv + vec2( 0.05 / aspect, 0.0 ) ) +
                texture( fxTex, uv - vec2( 0.05 / aspect, 0.0 ) ) + texture( fxTex, uv + vec2( 0.0, 0.05 ) ) +
                texture( fxTex, uv - vec2( 0.0, 0.05 ) );
    env = unpm( envS / 4.0, vec3( 0.0 ) ) * min( envS.a / 4.0 + 0.15, 1.0 );
    floorColour = unpm( texture( fxTex, vec2( uv.x, 0.04 ) ), env );
#if DEBRIS_CULL
    ivec2 tile = clamp( ivec2( floor( uv * vec2( DEBRIS_TILES_X, DEBRIS_TILES_Y ) ) ), ivec2( 0 ),
                        ivec2( DEBRIS_TILES_X - 1, DEBRIS_TILES_Y - 1 ) );
    // The floor band's tiles also visit the pieces whose shadow reaches their column, from
    // the reach grid's extra row. The shadow's maximum does not depend on the order.
    bool floorBand = floorBandTile( tile );
    ivec4 shadowWords = floorBand ? ivec4( texelFetch( reachTex, ivec2( tile.x, DEBRIS_TILES_Y ), 0 ) ) : ivec4( 0 );
    int shadowCount = marks( shadowWords );
    for ( int n = 0; n < shadowCount; n++ )
    {
        pieceShadow( nextMarked( shadowWords ), P, layers );
    }
    ivec4 words = ivec4( texelFetch( reachTex, tile, 0 ) );
    int count = marks( words );
    for ( int n = 0; n < count; n++ )
    {
        drawPiece( nextMarked( words ), P, layers );
    }
#else
    for ( int i = 0; i < DEBRIS_PIECES; i++ )
    {
        pieceShadow( i, P, layers );
        drawPiece( i, P, layers );
    }
#endif
#endif

    vec4 gB = vec4( layers.glowBack,
                    clamp( max( layers.glowBack.r, max( layers.glowBack.g, layers.glowBack.b ) ), 0.0, 1.0 ) );
    vec4 gF = vec4( layers.glowFront,
                    clamp( max( layers.glowFront.r, max( layers.glowFront.g, layers.glowFront.b ) ), 0.0, 1.0 ) );
    vec4 behind = layers.back + gB * ( 1.0 - layers.back.a );
    behind += vec4( 0.0, 0.0, 0.0, layers.shadow ) * ( 1.0 - behind.a );
    vec4 res = f + behind * ( 1.0 - f.a ); // the picture covers what is behind it
    vec4 infront = layers.front + gF * ( 1.0 - layers.front.a );
    vec4 o = infront + res * ( 1.0 - infront.a );
    o.a = clamp( o.a, 0.0, 1.0 );
    fragColor = vec4( clamp( o.rgb, vec3( 0.0 ), vec3( o.a ) ), o.a );
}
