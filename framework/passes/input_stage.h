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
#include "framework/target_pair.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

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

struct InputStage {
    // Runs the stage and returns the texture every later pass of the frame samples: the held
    // copy, or the host's own texture when the stage does not run or cannot allocate. Its
    // targets are made on first need and anew when the input's size changes.
    GLuint Run(const ScreenQuad& quad, const InputStageInputs& inputs);
    // Releases both pairs and forgets sizes and switches.
    void Release();

    // The reveal field the main pass reads: the current revealPair target, or 0.
    GLuint RevealTexture() const { return revealPair.Current().Texture(); }

    ShaderProgram stabiliserProgram;
    ShaderProgram revealProgram; // empty when it failed to compile: no reveal

    TargetPair stabPair;      // the stabilised input
    int stabSize[2] = {0, 0}; // size of stabPair and revealPair; 0, 0 = none
    int stabWarm = 2;
    TargetPair revealPair; // revealField
    int revealWarm = 2;
    bool inputPassActive = false; // the input pass ran on the previous frame
    bool revealActive = false;    // the reveal was requested on the previous frame

  private:
    // stabPair at width x height, cleared, with both warm-ups restarted; the reveal pair goes
    // and is made again at the new size when next needed.
    bool SetupStabiliser(int width, int height);
    // The reveal targets, made on first need; false without them or without the program.
    bool SetupReveal();
};
