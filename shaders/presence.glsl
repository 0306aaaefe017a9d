#version 410 core
// Presence field: what stands apart from a learned background, for a fixed camera.
//
// Each field texel keeps two colour modes: the background (primary) and a candidate, each a
// mean colour, a variance and a weight. A colour that matches a mode feeds it; one that
// matches neither becomes the new candidate, unless the candidate has gathered weight. Weights
// rise with every match at the learning rate and fall otherwise, and a candidate that
// outweighs the background takes its place.
// A candidate seen for a good share of the time (kBackgroundShare) is background too: the
// two sides of a flag in the wind, leaves, a flickering sign. So whatever passes by leaves
// the background alone, while what stays long enough becomes it: at the slow rate a still
// person is taken in only after about kAbsorbSeconds.
//
// The means learn at 1/frames (in seconds, dt / learned time) until that falls to the slow
// rate: the first frame is the background and the next ones refine it. The weights never
// learn faster than kFastSeconds allows, so whatever comes first, a walker seen at the start
// or a person standing still just after it, takes about 5 seconds to change sides.
//
// Foreground (output 2, r) is how far the colour departs from the background in units of its
// noise, eased between 2 and 4 deviations. A colour that is the background darkened without a
// change of hue is a shadow and counts as background, without feeding the model.
in vec2 uv;
uniform sampler2D inputTexture;
uniform sampler2D primaryTex;   // rgb mean, a variance
uniform sampler2D candidateTex; // rgb mean, a variance
uniform sampler2D stateTex;     // r foreground, g background weight, b candidate weight, a learned seconds
uniform vec2 maxUV;
uniform float dt;      // frame interval, seconds
uniform float restart; // 1: forget everything and learn this frame as the background
layout( location = 0 ) out vec4 primaryOut;
layout( location = 1 ) out vec4 candidateOut;
layout( location = 2 ) out vec4 stateOut;

// A newcomer's weight after t seconds is 1 − exp(−t / kSlowSeconds): once the scene has
// been learned for kSlowSeconds, it reaches kBackgroundShare after kAbsorbSeconds, and after
// kFirstAbsorbSeconds while the model is new.
const float kBackgroundShare = 0.35;
const float kAbsorbSeconds = 20.0;
const float kFirstAbsorbSeconds = 5.0;
const float kShareLog = 0.43078292; // −ln(1 − kBackgroundShare)
const float kSlowSeconds = kAbsorbSeconds / kShareLog;
const float kFastSeconds = kFirstAbsorbSeconds / kShareLog;
const float kNoiseFloor = 0.015 * 0.015; // variance of a clean camera's noise, about 4/255
const float kNewVariance = 0.03 * 0.03;
const float kMaxVariance = 0.08 * 0.08;
const float kMatchDeviations = 3.0;
// A candidate that has gathered weight is not thrown away by one odd colour (a passer-by, a
// compression artefact): a new colour takes its place only once its weight has fallen below
// about a second's worth of matches while the model is new. So where something stood for a
// while and left, a newcomer that stays is taken in later than kAbsorbSeconds: it waits for
// the old candidate to fade first.
const float kReplaceWeight = 0.1;

#include "finite_input.glsl"

// Squared distance per channel in units of the mode's variance.
float Deviation2( vec3 c, vec4 mode )
{
    vec3 d = c - mode.rgb;
    return dot( d, d ) / ( 3.0 * max( mode.a, kNoiseFloor ) );
}

vec4 Learn( vec4 mode, vec3 c, float rate )
{
    vec3 d = c - mode.rgb;
    float variance = mix( mode.a, dot( d, d ) / 3.0, rate );
    return vec4( mode.rgb + d * rate, clamp( variance, kNoiseFloor, kMaxVariance ) );
}

bool IsShadow( vec3 c, vec4 background )
{
    float bb = dot( background.rgb, background.rgb );
    if ( bb < 0.01 )
        return false; // too dark a background to tell shade from hue
    float gain = dot( c, background.rgb ) / bb;
    vec3 hue = c - background.rgb * gain;
    return gain > 0.6 && gain < 0.95 &&
           dot( hue, hue ) < 3.0 * max( background.a, kNoiseFloor ) * 4.0;
}

void main()
{
    // One filtered tap at the texel's centre: the model learns the noise it leaves.
    vec4 s = finiteInput( texture( inputTexture, uv * maxUV ) );
    vec3 c = clamp( s.a > 1e-4 ? s.rgb / s.a : vec3( 0.0 ), 0.0, 1.0 );

    ivec2 here = ivec2( gl_FragCoord.xy );
    vec4 primary = texelFetch( primaryTex, here, 0 );
    vec4 candidate = texelFetch( candidateTex, here, 0 );
    vec4 w = texelFetch( stateTex, here, 0 );
    if ( restart > 0.5 )
    {
        primaryOut = vec4( c, kNewVariance );
        candidateOut = vec4( c, kNewVariance );
        stateOut = vec4( 0.0, 1.0, 0.0, dt );
        return;
    }

    float learned = min( w.a + dt, kSlowSeconds );
    float rate = clamp( dt / learned, dt / kSlowSeconds, 1.0 );
    float weightRate = min( dt / max( learned, kFastSeconds ), 1.0 );
    float d2 = Deviation2( c, primary );
    float d2c = Deviation2( c, candidate );
    float nearest = w.b >= kBackgroundShare ? min( d2, d2c ) : d2;
    float foreground = smoothstep( 2.0, 4.0, sqrt( nearest ) );
    bool shadow = foreground > 0.0 && IsShadow( c, primary );
    if ( shadow )
        foreground = 0.0;

    float wb = w.g * ( 1.0 - weightRate );
    float wc = w.b * ( 1.0 - weightRate );
    float limit = kMatchDeviations * kMatchDeviations;
    if ( d2 < limit )
    {
        primary = Learn( primary, c, rate );
        wb += weightRate;
    }
    else if ( !shadow && d2c < limit )
    {
        candidate = Learn( candidate, c, rate );
        wc += weightRate;
    }
    else if ( !shadow && wc < kReplaceWeight )
    {
        candidate = vec4( c, kNewVariance );
        wc = weightRate;
    }
    if ( wc > wb )
    {
        vec4 t = primary;
        primary = candidate;
        candidate = t;
        float tw = wb;
        wb = wc;
        wc = tw;
    }
    primaryOut = primary;
    candidateOut = candidate;
    stateOut = vec4( foreground, wb, wc, learned );
}
