/*
 * Updates the background model in one pass that reads its three current targets and draws all
 * three successors at once. One index serves the three pairs, so they swap together and stay in
 * step. A restart flag, raised by Setup or SitOut, reaches the program on the next Run and is then
 * lowered.
 */
#include "framework/passes/presence_field.h"

#include "framework/field_size.h"
#include "framework/pass_draw.h"

bool PresenceField::Setup(int height) {
    Release();
    bool ok = true;
    for (int k = 0; ok && k < 2; ++k) {
        // The framebuffer's outputs follow the order of this list: primary, candidate, state. The
        // && chain attaches them only when all three exist.
        ok = presencePrimaryPair[k].Allocate(kFieldWidth, height, GL_RGBA32F) &&
             presenceCandidatePair[k].Allocate(kFieldWidth, height, GL_RGBA32F) &&
             presenceStatePair[k].Allocate(kFieldWidth, height, GL_RGBA32F) &&
             AttachOutputs(presenceOutputs[k], {&presencePrimaryPair[k], &presenceCandidatePair[k],
                                                &presenceStatePair[k]});
    }
    if (!ok) {
        Release();
        return false;
    }
    presenceRestart = true;
    return true;
}

void PresenceField::Release() {
    for (int k = 0; k < 2; ++k) {
        presencePrimaryPair[k].Release();
        presenceCandidatePair[k].Release();
        presenceStatePair[k].Release();
        presenceOutputs[k].Release();
    }
}

void PresenceField::Run(const ScreenQuad& quad, const PresenceFieldInputs& inputs) {
    const int current = presenceIndex;
    const float restart = presenceRestart ? 1.0f : 0.0f;
    // The three pairs share one size, so any target's height serves for the viewport.
    DrawPass(presenceOutputs[1 - current].Get(), kFieldWidth, presenceStatePair[0].Height(),
             presenceProgram, quad,
             {{0, "inputTexture", inputs.inputTexture},
              {1, "primaryTex", presencePrimaryPair[current].Texture()},
              {2, "candidateTex", presenceCandidatePair[current].Texture()},
              {3, "stateTex", presenceStatePair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("restart"), restart);
             });
    presenceIndex = 1 - current;
    // Lowered only after the draw has used it, so one run restarts the model and the following
    // ones build on its result.
    presenceRestart = false;
}
