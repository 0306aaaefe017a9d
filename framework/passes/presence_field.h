#pragma once

// The presence field: what departs from a background learned over time, for a fixed camera.
// One pass updates the per-texel background model (two colour modes with weights, so that a
// passer-by leaves the background alone while something that stays is absorbed after about
// 20 seconds, 5 while the model is new) and finds the foreground; the mask blur then smooths
// the foreground, as it smooths the mask. Nothing runs on frames that do not ask for it: the model then learns
// afresh from the next frame that does.

#include "framework/field_grid.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct PresenceFieldInputs {
    GLuint inputTexture;
    float maxUV[2];
    float frameDt; // seconds since the model's last update
};

// Runs the model; the current presenceStatePair target then holds r foreground 0..1, g and
// b the background's and the candidate's weights, a the seconds the model has learned (up to
// its slow time constant).
void RenderPresenceField(ShaderProgram& program, const ScreenQuad& quad,
                         const PresenceFieldInputs& inputs, FieldGrid& grid);
