#pragma once

// The motion field: where the picture changed since the previous frame (raw motion) and a
// fading, spreading trail of that change (history). One pass on the field grid.

#include "framework/field_grid.h"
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

// Runs the pass; its result becomes the current motionFieldPair target.
void RenderMotionField(ShaderProgram& program, const ScreenQuad& quad,
                       const MotionFieldInputs& inputs, FieldGrid& grid);
