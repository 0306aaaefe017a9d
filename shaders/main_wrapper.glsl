
// Where the ride's displacement comes from: 0 chooses per frame by fxInertiaPre; a variant of
// the program may carry only the wrapper's own taps (1) or only the inertia field (2).
#ifndef FX_RIDE_PATH
#define FX_RIDE_PATH 0
#endif

// The spring displacement low-passed over nine taps on a golden-angle spiral out to 0.04
// picture heights, round on the picture, the centre counted twice: the inertia field's
// pass, here per pixel.
vec2 fxRideTaps( vec2 uv0 )
{
    vec2 Dm = vec2( 0.0 );
    for ( int k = 0; k < 9; k++ )
    {
        float an = 2.39996 * float( k );
        float rr = k == 0 ? 0.0 : 0.04 * sqrt( float( k ) / 8.0 );
        vec2 o = vec2( cos( an ) * rr * resolution.y / resolution.x, sin( an ) * rr );
        Dm += inertiaD( uv0 + o ) * ( k == 0 ? 2.0 : 1.0 );
    }
    return Dm / 10.0;
}

vec2 fxRideField( vec2 uv0 ) { return texture( inertiaField, clamp( uv0, 0.0, 1.0 ) ).rg; }

// Real entry point of the main program: runs the effect body once per pixel
// and applies the framework's finishing stages around it.
void main()
{
    vec2 uv0 = i_uv / maxUV; // normalised position, read by the finishing stages
    fxUV = i_uv;             // what the body reads in place of i_uv
    fxUV0 = i_uv;            // undisplaced, for screen-fixed overlays

#if FX_GENERIC_INERTIA
    // Inertia ride: the body samples the picture where the spring says the body was, so the
    // effect lags behind a movement and overshoots at its end.
    if ( Inertia > 0.0 )
    {
#if FX_RIDE_PATH == 1
        vec2 Dm = fxRideTaps( uv0 );
#elif FX_RIDE_PATH == 2
        vec2 Dm = fxRideField( uv0 );
#else
        vec2 Dm = fxInertiaPre > 0.5 ? fxRideField( uv0 ) : fxRideTaps( uv0 );
#endif
        float dl = length( Dm );
        if ( dl > 0.02 ) Dm *= 0.02 / dl;
        Dm *= smoothstep( 0.0015, 0.005, dl ); // a body at rest shows no micro-jitter
        fxUV = i_uv - Dm * Inertia * maxUV;
    }
#endif

    fxMainQuor();

#if FX_MAKE_3D
    if ( Studio_3D > 0.001 )
    {
        fragColor = make3DPM( fragColor, uv0, Studio_3D * 0.9, Studio_3D * 0.6, Studio_3D * 0.7 );
    }
#endif

#if FX_MOTION_REVEAL
    // Motion reveal: the effect shows where the picture moves, the plain source where it is
    // still, and "Motion" below 1 lets that much of the effect through everywhere.
    if ( Motion_Mode > 0.5 && Motion > 0.001 )
    {
        float mv = smoothstep( 0.02, 0.5, texture( revealField, i_uv ).r );
        fragColor = mix( srcPM( uv0 ), fragColor, mix( 1.0, mv, Motion ) );
    }
#endif
}
