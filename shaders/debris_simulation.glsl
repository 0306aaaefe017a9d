#version 410 core
// Debris simulation: 96 pieces, one texel each. Every frame four draws advance all pieces from
// the same inputs, and each keeps one layer of the new state ("stage"):
//   layer 0: position (uv, y up), velocity (uv/s)
//   layer 1: life (1 at birth, dead at 0), gravity, angle, spin
//   layer 2: size (frame heights), phase seed, born this frame, lifetime scale
//   layer 3: depth z (toward the camera below 0), depth velocity, tilt, tilt speed
// A live piece flies with drag and gravity in closed form, so a second of flight is the same
// at any frame rate; it bounces off the moving body, the floor and the frame sides. A dead
// piece may be born at a point of the body's soft edge that moves fast enough, or drip from
// the underside of a still body for watery materials.
#include "debris_common.glsl"
in vec2 uv;
out vec4 fragColor;

uniform sampler2D fxTex;     // the effect's picture this frame
uniform sampler2D physTex;   // rg body velocity (uv/s)
uniform sampler2D fieldTex;  // r mask, g small blur, b large blur
uniform sampler2D motionTex; // r motion history
uniform float useMotion;
uniform float dt;
uniform float amount;  // "Debris"
uniform float inertia; // "Inertia"
uniform float seed;
uniform float stage;
uniform float mCollide; // "Collide" times the material's collide factor
uniform float mFloor;   // "Ground"

vec4 field( vec2 p ) { return texture( fieldTex, p ); }

// Gradient of the mask's large blur by central differences, the two samples 0.004 apart in
// uv, per uv unit: it points into the body.
vec2 blurGradient( vec2 p )
{
    const float d = 0.002;
    return vec2( field( p + vec2( d, 0.0 ) ).b - field( p - vec2( d, 0.0 ) ).b,
                 field( p + vec2( 0.0, d ) ).b - field( p - vec2( 0.0, d ) ).b ) / ( 2.0 * d );
}

void main()
{
    int index = int( gl_FragCoord.x );
    float i = float( index );
    vec4 L0 = texelFetch( s0Tex, ivec2( index, 0 ), 0 );
    vec4 L1 = texelFetch( s1Tex, ivec2( index, 0 ), 0 );
    vec4 L2 = texelFetch( s2Tex, ivec2( index, 0 ), 0 );
    vec4 L3 = texelFetch( s3Tex, ivec2( index, 0 ), 0 );
    vec2 pos = L0.xy;
    vec2 vel = L0.zw;
    float life = L1.x;
    float gravity = L1.y;
    float angle = L1.z;
    float spin = L1.w;
    float size = L2.x;
    float phase = L2.y;
    float spawned = 0.0;
    float lifeS = L2.w > 0.1 ? L2.w : 1.0;
    float z = L3.x;
    float vz = L3.y;
    float tilt = L3.z;
    float tiltSpeed = L3.w;

    if ( life > 0.0 )
    {
        // Drag and gravity in closed form: bigger pieces are heavier.
        float sizeMid = ( mSizeMin + mSizeMax ) * 0.5;
        float tau = mTau * clamp( size / max( sizeMid, 1e-4 ), 0.35, 2.8 );
        float k = exp( -dt / tau );
        vec2 gv = vec2( 0.0, -gravity * tau ); // terminal velocity
        vec2 vel0 = vel;
        vel = gv + ( vel0 - gv ) * k;
        vel += vec2( h21( vec2( i, seed ) ) - 0.5, h21( vec2( seed, i + 5.0 ) ) - 0.5 ) * mTurb *
               vec2( 1.0 / aspect, 1.0 ) * sqrt( dt ) * 4.0;
        pos += gv * dt + ( vel0 - gv ) * tau * ( 1.0 - k );

        float age = ( 1.0 - life ) * mLife;

        // The moving body: bounce off its surface relative to its own velocity, and be pushed
        // out of it.
        vec4 F = field( pos );
        if ( mCollide > 0.0 && age > 0.08 && abs( z ) < 0.28 && F.r > 0.5 )
        {
            vec2 g = blurGradient( pos );
            g.x /= aspect;
            vec2 n = length( g ) > 1e-6 ? -normalize( g ) : vec2( 0.0 );
            vec2 vP = vel * vec2( aspect, 1.0 );
            vec2 bP = texture( physTex, pos ).rg * 1.6 * vec2( aspect, 1.0 );
            vec2 vr = vP - bP;
            float vn = dot( vr, n );
            if ( vn < 0.0 )
            {
                vec2 vt = vr - vn * n;
                float r = mRest * mCollide;
                float fr = mFric * mCollide;
                vr = -r * vn * n + vt * ( 1.0 - fr );
                spin += ( vt.x * n.y - vt.y * n.x ) * 40.0 * fr;
                tiltSpeed += abs( vn ) * 6.0 * fr;
                vel = ( bP + vr ) * vec2( 1.0 / aspect, 1.0 );
            }
            pos += vec2( n.x / aspect, n.y ) * ( max( ( F.g - 0.5 ) * 0.03, 0.0 ) + 0.004 ) * mCollide;
        }

        // The floor: pieces come to rest lying flat.
        if ( mFloor > 0.5 && mCollide > 0.0 && gravity > 0.05 )
        {
            float fy = 0.03 + size / 2.0;
            if ( pos.y < fy )
            {
                pos.y = fy;
                if ( vel.y < 0.0 )
                {
                    vel.y = -vel.y * mRest;
                    if ( vel.y < 0.06 ) vel.y = 0.0;
                    vel.x *= 1.0 - mFric * 0.7;
                    spin *= 0.4;
                    tiltSpeed *= 0.3;
                }
                vel.x *= exp( -dt * 6.0 * mFric );
                tilt += ( round( tilt / 3.14159 ) * 3.14159 - tilt ) * 0.25;
            }
        }

        // The frame's sides.
        if ( mCollide > 0.0 )
        {
            if ( pos.x < 0.0 && vel.x < 0.0 )
            {
                pos.x = 0.0;
                vel.x = -vel.x * mRest;
            }
            if ( pos.x > 1.0 && vel.x > 0.0 )
            {
                pos.x = 1.0;
                vel.x = -vel.x * mRest;
            }
        }

        vz *= k;
        z = clamp( z + vz * dt, -1.1, 3.0 );
        angle += spin * dt;
        spin *= exp( -dt / 1.5 );
        tilt += tiltSpeed * dt;
        tiltSpeed *= exp( -dt / 2.0 );

        life -= dt / ( mLife * lifeS );
        if ( pos.x < -0.2 || pos.x > 1.2 || pos.y < -0.2 || pos.y > 1.35 ) life = 0.0;
    }
    else if ( h21( vec2( i, seed ) ) < min( amount * 0.6 * mSpawn, 0.95 ) )
    {
        for ( int kc = 0; kc < 24; kc++ )
        {
            float k = float( kc );
            vec2 c = vec2( h21( vec2( 1.37 * i + k, 1.1 * seed ) ),
                           h21( vec2( 2.11 * k + i, 1.7 * seed + 3.0 ) ) );
            vec2 bv = texture( physTex, c ).rg * 1.6;
            float spd = length( bv * vec2( aspect, 1.0 ) );
            float edge = 1.0 - abs( field( c ).b - 0.5 ) * 2.0;
            float mot = useMotion > 0.5 ? texture( motionTex, c ).r : 1.0;
            if ( edge < 0.35 || mot < 0.3 || texture( fxTex, c ).a < 0.6 ) continue;

            vec2 g = blurGradient( c );
            vec2 nout = length( g ) > 1e-5 ? -normalize( g ) : vec2( 0.0 );
            bool drip = mDrip > 0.0 && nout.y < -0.55 && spd < 0.15;
            if ( spd < 0.15 && !drip ) continue;
            if ( drip && h21( vec2( i + 3.0, 2.3 * seed ) ) > 0.25 ) continue;

            vec4 hh = vec4( h21( vec2( i, seed + 7.0 ) ), h21( vec2( i + 9.0, seed ) ),
                            h21( vec2( seed, 3.0 * i ) ), h21( vec2( 0.7 * seed, i + 11.0 ) ) );
            float strong = smoothstep( 0.15, 1.2, spd );
            vec2 inherited = bv * mInherit * inertia;

            pos = c;
            vel = drip ? vec2( 0.0, -0.05 )
                       : inherited +
                             nout * ( mPop * ( 0.6 + 0.8 * hh.z ) * ( 0.5 + strong ) ) *
                                 vec2( 1.0 / aspect, 1.0 ) * inertia +
                             ( hh.xy - 0.5 ) * vec2( 0.14 / aspect, 0.14 ) * ( 0.5 + strong );
            z = 0.0;
            vz = drip ? 0.0 : ( hh.w - 0.5 ) * 2.0 * ( 1.8 * mPop + 0.15 ) * ( 0.4 + strong ) * inertia;
            life = 1.0;
            gravity = mG >= 0.0 && mG < 0.5 ? 0.02 + 0.12 * hh.x : mG * ( 0.8 + 0.4 * hh.x );
            angle = 0.0;
            spin = ( hh.y - 0.5 ) * 2.0 * mSpin * ( 0.5 + strong );
            tilt = 0.0;
            tiltSpeed = ( hh.z - 0.5 ) * 2.0 * ( 1.2 * mSpin + 0.4 ) * ( 0.4 + strong );

            float sMid = ( mSizeMin + mSizeMax ) * 0.5;
            float target = mSizeBy >= 0.0 ? mSizeMax : mSizeMin;
            size = clamp( mix( sMid, target, strong * abs( mSizeBy ) ) * ( 0.65 + 0.7 * hh.z ) *
                              exp( ( hh.w - 0.5 ) * 1.9 ),
                          0.4 * mSizeMin, 2.0 * mSizeMax );

            // Light pieces are flung harder.
            float massK = clamp( size / max( sMid, 1e-4 ), 0.4, 2.5 );
            if ( !drip )
            {
                vel = ( vel - inherited ) / sqrt( massK ) + inherited * ( 0.7 + 0.6 * fract( 5.3 * hh.y ) );
            }
            lifeS = 0.6 + 0.8 * fract( 7.31 * hh.x + hh.w );
            phase = 97.0 * hh.x;
            spawned = 1.0;
            break;
        }
    }

    vec4 layers[4] = vec4[4]( vec4( pos, vel ), vec4( max( life, 0.0 ), gravity, angle, spin ),
                              vec4( size, phase, spawned, lifeS ), vec4( z, vz, tilt, tiltSpeed ) );
    // A piece whose state would hold anything but numbers is written dead, as all pieces
    // start: every stage sees the same, so all four layers agree.
    bool poisoned = false;
    for ( int l = 0; l < 4; l++ )
    {
        poisoned = poisoned || any( isnan( layers[ l ] ) ) || any( isinf( layers[ l ] ) );
    }
    vec4 written = stage < 0.5 ? layers[ 0 ] : stage < 1.5 ? layers[ 1 ] : stage < 2.5 ? layers[ 2 ] : layers[ 3 ];
    fragColor = poisoned ? vec4( 0.0 ) : written;
}
