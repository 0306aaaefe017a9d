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
//             no layer explained;
//   table     per layer: the velocity (the prediction refined by one Lucas-Kanade step, or none
//             when standing still explains the picture better), the spring as the body physics
//             drives it, and the layer's end; a free slot takes a convincing birth;
//   layers    each texel joins the layer whose motion brings it from one of that layer's
//             texels with the luma it had there, so ids travel with their bodies;
//   tidy      twice: holes inside a layer close, stray texels leave;
//   shown     the inertia field: at each texel the displacement of the layer whose moved body
//             covers it, or none; the main wrapper reads it.
// Everything stays on the GPU and runs in the frame: no readback, no wait.

#include "framework/field_grid.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct RidePrograms {
    ShaderProgram& luma;
    ShaderProgram& sums;
    ShaderProgram& birth;
    ShaderProgram& table;
    ShaderProgram& layers;
    ShaderProgram& tidy;
    ShaderProgram& shown;
};

struct RideInputs {
    GLuint inputTexture; // this frame's input
    float maxUV[2];      // the picture's share of the input texture
    float frameDt;       // this frame's interval, seconds
    float inertia;       // "Inertia", finite and within its range
};

// Runs the ride's passes on the grid's ride targets and writes grid.inertiaTarget.
void RenderRide(const RidePrograms& programs, const ScreenQuad& quad, const RideInputs& inputs,
                FieldGrid& grid);
