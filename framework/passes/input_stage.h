#pragma once

// The input stage, the first pass of every frame: the input stabiliser and the reveal field.
//
// Keyed video of a person flickers at its edges, frame to frame. With "Scope" at "Person"
// and "Edge_Smooth" on, the stabiliser writes a copy of the host's input whose alpha is held
// over time (small changes slowly, large ones at once, a vanishing pixel keeps its last
// colour), and that copy stands in for the host's texture in every later pass of the frame.
// When the effect's motion reveal is requested the same stage also builds the reveal field,
// a full-resolution trail of where the picture changes, which the main wrapper uses to show
// the effect only where the picture moves.
//
// The copy covers the whole allocated input texture, so the host's maxUV still selects the
// visible picture in it; drawn scaled, it is no larger than the render size, so later passes
// sample less. Both passes restart their warm-up whenever their history stops being valid.

#include "framework/render_scale.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct InputStage {
    RenderTarget stabPair[2]; // stabilised input, ping-pong
    int stabIndex = 0;
    int stabSize[2] = {0, 0}; // size of stabPair and revealPair; 0, 0 = none
    int stabWarm = 2;
    RenderTarget revealPair[2]; // revealField, ping-pong
    int revealIndex = 0;
    int revealWarm = 2;
    bool inputPassActive = false; // the input pass ran on the previous frame
    bool revealActive = false;    // the reveal was requested on the previous frame

    // The reveal field the main pass reads: the current revealPair target, or 0.
    GLuint RevealTexture() const { return revealPair[revealIndex].Texture(); }
    // Releases both pairs and forgets sizes, switches and the failure mark.
    void Release();
};

struct InputStageInputs {
    GLuint hostTexture;
    int allocatedWidth; // the host texture's allocated size
    int allocatedHeight;
    RenderSize render;
    float lastFrameDt;    // the previous frame's interval, seconds
    float edgeSmooth;     // "Edge_Smooth", within 0..1
    bool person;          // "Scope" is "Person", or there is no "Scope"
    bool revealRequested; // the effect's motion reveal is on this frame
    float motionSens;     // "Motion_Sens", within 0..1
    float motionDecay;    // "Motion_Decay", within its range
};

struct InputStagePrograms {
    ShaderProgram& stabiliser;
    ShaderProgram& reveal; // empty when it failed to compile: no reveal
};

// Runs the stage and returns the texture every later pass of the frame samples: the held
// copy, or the host's own texture when the stage does not run or cannot allocate.
GLuint RunInputStage(InputStage& stage, const InputStagePrograms& programs, const ScreenQuad& quad,
                     const InputStageInputs& inputs);
