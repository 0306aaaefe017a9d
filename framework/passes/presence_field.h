#pragma once

// The presence field: what departs from a background learned over time, for a fixed camera.
// One pass updates the per-texel background model (two colour modes with weights, so that a
// passer-by leaves the background alone while something that stays is absorbed after about
// 20 seconds, 5 while the model is new) and finds the foreground; the mask blur then smooths
// the foreground, as it smooths the mask. Nothing runs on frames that do not ask for it: the
// model then learns afresh from the next frame that does.

#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct PresenceFieldInputs {
    GLuint inputTexture;
    float maxUV[2];
    float frameDt; // seconds since the model's last update
};

struct PresenceField {
    // The model's targets on a field grid of kFieldWidth x height, in float for the slow
    // learning rate, with the model restarted; any failure releases them all.
    bool Setup(int height);
    // Runs the model; the current presenceStatePair target then holds r foreground 0..1, g
    // and b the background's and the candidate's weights, a the seconds the model has
    // learned (up to its slow time constant).
    void Run(const ScreenQuad& quad, const PresenceFieldInputs& inputs);
    // A frame without the model: the scene may change meanwhile, so it learns afresh.
    void SitOut() { presenceRestart = true; }
    void Release();

    // What blob detection reads: the current presenceStatePair target.
    const RenderTarget& State() const { return presenceStatePair[presenceIndex]; }

    ShaderProgram presenceProgram;
    // Two colour modes per texel, and the foreground with the modes' weights.
    RenderTarget presencePrimaryPair[2];
    RenderTarget presenceCandidatePair[2];
    RenderTarget presenceStatePair[2];
    // presenceOutputs[k] draws the three pairs' [k] targets at once.
    GlFramebuffer presenceOutputs[2];
    int presenceIndex = 0; // the current target of the three pairs; never reset
    // The model learns the next frame it sees as its background: set on allocation and
    // whenever the model sat out a frame, since the scene may have changed meanwhile.
    bool presenceRestart = true;
};
