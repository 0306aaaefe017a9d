#pragma once

// The motion field: where the picture changed since the previous frame (raw motion) and a
// fading, spreading trail of that change (history). One pass on the field grid.

#include "framework/target_pair.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct MotionFieldInputs {
    GLuint inputTexture;
    float maxUV[2];
    float sensitivity; // "Motion_Sens"
    float decay;       // "Motion_Decay"
    float lastFrameDt; // the previous frame's interval, seconds
};

// Per-frame history factor: D^(60 × dt) with D clamped to [0, 0.999], so it stays below 1.
float MotionDecayFactor(float motionDecay, float frameDt);

struct MotionField {
    // The pair on a field grid of kFieldWidth x height, cleared, with the warm-up restarted.
    bool Setup(int height);
    // The pass; its result becomes motionFieldPair's current target.
    void Run(const ScreenQuad& quad, const MotionFieldInputs& inputs);
    void Release() { motionFieldPair.Release(); }

    ShaderProgram motionProgram;
    TargetPair motionFieldPair;
    int motionFieldWarm = 2;
};
