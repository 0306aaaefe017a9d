
// The inertia field holds, per field texel, the displacement of the layer shown there: read
// unfiltered, so that no pixel mixes a body's displacement with the still background's.
vec2 fxRideField( vec2 uv0 )
{
    ivec2 size = textureSize( inertiaField, 0 );
    ivec2 t = ivec2( floor( clamp( uv0, 0.0, 1.0 ) * vec2( size ) ) );
    return texelFetch( inertiaField, min( t, size - 1 ), 0 ).rg;
}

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
        vec2 Dm = fxRideField( uv0 );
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
