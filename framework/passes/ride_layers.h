#pragma once

// The inertia ride: the picture of a moving body lags behind it on a damped spring,
// overshoots and settles, and the body rides in one piece.
//
// A spring per field texel cannot do that: the motion reaches a body's texels at different
// times, so their springs swing out of step and the body frays. So the ride follows up to
// eight moving layers, each with one velocity and one spring:
//   luma      this frame's luma on the field grid (three by three texels averaged);
//   sums      for every texel of last frame's layers, the layer's motion equations where its
//             predicted velocity puts the texel now, added up per layer by blending;
//   birth     every other frame, a search of whole-texel motions for last frame's changes that
//             no layer explained, on a lattice whose rows' spans of such changes come first;
//   table     per layer: the velocity (the prediction refined by one Lucas-Kanade step, or none
//             when standing still explains the picture better), the spring as the body physics
//             drives it, and the layer's end; a free slot takes a convincing birth;
//   layers    each texel joins the layer whose motion brings it from one of that layer's texels
//             with the luma it had there, so ids travel with their bodies;
//   tidy      twice: holes inside a layer close, stray texels leave;
//   shown     the inertia field: at each texel the displacement of the layer whose moved body
//             covers it, or none; the main wrapper reads it.
// Everything stays on the GPU and runs in the frame: no readback, no wait.

#include "framework/render_target.h"
#include "host/gl_objects.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

#include <cstdint>

constexpr int kRideSlots = 8;        // layers followed at once
constexpr int kRideBirthSearch = 25; // whole-texel motions tried each way, -12 to 12
constexpr int kRideLatticeStep = 6;  // the birth search's lattice, from half a step in

// The rows of the birth search's lattice on a field grid of this height.
constexpr int RideLatticeRows(int height) {
    return (height - kRideLatticeStep / 2 + kRideLatticeStep - 1) / kRideLatticeStep;
}

struct RideInputs {
    GLuint inputTexture; // this frame's input
    float maxUV[2];      // the picture's share of the input texture
    float frameDt;       // this frame's interval, seconds
    float inertia;       // "Inertia", finite and within its range
};

struct InertiaRide {
    // Every target on a field grid of kFieldWidth x height, the inertia field included, with
    // no layer and the warm-up restarted; any failure releases them all.
    bool Setup(int height);
    // The ride's passes; inertiaTarget then holds what the main wrapper shows where.
    void Run(const ScreenQuad& quad, const RideInputs& inputs);
    // A frame without the ride: its layers will not match the picture it sees next.
    void SitOut() { warm = 2; }
    void Release();

    ShaderProgram lumaProgram;
    ShaderProgram sumsProgram; // draws points, not the quad
    ShaderProgram birthRowsProgram;
    ShaderProgram birthProgram;
    ShaderProgram tableProgram;
    ShaderProgram layersProgram;
    ShaderProgram tidyProgram;
    ShaderProgram inertiaProgram; // the last pass: what it shows where

    RenderTarget inertiaTarget; // inertiaField: displacement at each texel, for the wrapper
    RenderTarget lumaPair[2];   // r luma
    RenderTarget layerPair[2];  // r layer id / 255, g unexplained change, b change
    RenderTarget fillScratch;   // the layers between the two tidying draws
    RenderTarget sums[2];       // kRideSlots x 1, float: added up by blending
    GlFramebuffer sumsOutputs;  // draws both sums at once
    RenderTarget tableA[2];     // kRideSlots x 1, float: velocity, displacement
    RenderTarget tableB[2];     // spring velocity, state, calm frames
    GlFramebuffer tableOutputs[2];
    RenderTarget birthRows;   // RideLatticeRows x 1, float: the span of each row's changes
    RenderTarget birthSearch; // kRideBirthSearch squared, float
    GlVertexArray points;     // empty: the sums draw a point per texel from its index

    int index = 0; // the current target of each pair
    // Frames since allocation: births are searched every other frame, which halves the
    // search's cost for a frame's delay in a layer's birth.
    int64_t frames = 0;
    // While above 0 the ride only learns the luma; set on allocation and whenever the ride
    // sat out a frame.
    int warm = 2;
};
