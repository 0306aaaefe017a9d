/*
 * Advances a simulation held in a pair of float textures by drawing a full quad into one while
 * sampling the other. Setup comes first in a frame, because it settles the pair, `size` and `dt`
 * that Run reads; when it returns false there is nothing to draw into.
 */
#include "framework/passes/state_stage.h"

#include "framework/frame_samplers.h"

#include <algorithm>

bool StateStage::Setup(TargetSize wanted, double now) {
    bool fresh = false;
    if (wanted != size || !statePair.Exists()) {
        fresh = statePair.Allocate(wanted[0], wanted[1], GL_RGBA16F);
        // A failed allocation leaves 0, 0, so this call returns false and the next one tries
        // again.
        size = fresh ? wanted : TargetSize{0, 0};
    }
    // Written so that a host time that is not a number resets rather than stepping by NaN.
    const double elapsed = now - lastTime;
    // With lastTime 10.0, a now of 10.5 steps, while 9.9 or 11.5 resets.
    const bool reset = fresh || lastTime < 0.0 || !(elapsed >= 0.0 && elapsed <= 1.0);
    if (reset) {
        dt = 1.0f / 60.0f;
        if (!fresh) {
            statePair.Clear(); // a pair just made comes cleared; harmless without a pair
        }
    } else {
        // A 0.5 s hitch advances the state by 1/15 s only, and a repeated host time still advances
        // it by 1/240 s.
        dt = static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0));
    }
    // Stored on a reset too, so the next interval is measured from this call.
    lastTime = now;
    return size[0] > 0;
}

void StateStage::Run(const ScreenQuad& quad, int iterations, const PrePass* pre,
                     BindFrameInputs bindFrameInputs) {
    for (int iteration = 0; iteration < iterations; ++iteration) {
        {
            const RenderTarget& target = statePair.Next();
            ScopedFramebufferBinding framebuffer(target.Framebuffer());
            glViewport(0, 0, target.Width(), target.Height());
            ScopedProgramBinding binding(stateProgram.GetGLID());
            ScopedTextureUnits units;
            glUniform1i(stateProgram.FindUniform("stateIter"), iteration);
            bindFrameInputs(stateProgram, units);
            if (pre != nullptr) {
                BindFrameSampler(stateProgram, units, frame_sampler::kPre, pre->target.Texture());
                glUniform2fv(stateProgram.FindUniform("preTexel"), 1, TexelOf(pre->size).data());
            }
            BindFrameSampler(stateProgram, units, frame_sampler::kState,
                             statePair.Current().Texture());
            glUniform2fv(stateProgram.FindUniform("stateTexel"), 1, TexelOf(size).data());
            // Every iteration gets the whole dt, not a share: three iterations pass it three
            // times.
            glUniform1f(stateProgram.FindUniform("stateDt"), dt);
            quad.Draw();
        }
        // Makes the texture just drawn Current, for the next iteration or for whoever reads the
        // state after the loop.
        statePair.Flip();
    }
}

void StateStage::Release() {
    statePair.Release();
    size = {0, 0};
    lastTime = -1.0;
}
