
// Real entry point of the main program: runs the effect body once per pixel
// and applies the framework's finishing stages around it.
void main()
{
    vec2 uv0 = i_uv / maxUV; // normalised position, read by the finishing stages
    fxUV = i_uv;             // what the body reads in place of i_uv
    fxUV0 = i_uv;            // undisplaced, for screen-fixed overlays

    // Inertia ride (FX_GENERIC_INERTIA): displaces fxUV against the spring before the body runs.

    fxMainQuor();

    // Studio 3D relight (FX_MAKE_3D): relights fragColor as a lit volume when Studio_3D > 0.001.
}
