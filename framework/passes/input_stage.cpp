/*
 * Run returns the host texture untouched when neither edge smoothing nor the reveal is wanted.
 * Otherwise it draws the host frame and the last copy into a pair of targets, flips them, and
 * returns the new copy. The reveal pass comes after that flip because it reads both the new and
 * the previous copy, along with its own last result. Two counters hold back the warm flag until
 * each pair has been drawn twice.
 */
#include "framework/passes/input_stage.h"

#include "framework/frame_timing.h"
#include "framework/pass_draw.h"

#include <algorithm>
#include <cmath>

// A new pair starts cleared: during its two warm-up draws the stabiliser reads the previous
// target where the key is nearly transparent, and a fresh texture holds whatever the driver
// left there.
bool InputStage::SetupStabiliser(int width, int height) {
    // The reveal pair has the stabiliser's size, so it goes too; SetupReveal makes it again at the
    // new size.
    revealPair.Release();
    if (!stabPair.Allocate(width, height, GL_RGBA8)) {
        // A zero size never matches the requested one, which is at least 1 x 1, so the next active
        // frame tries again.
        stabSize[0] = stabSize[1] = 0;
        return false;
    }
    stabSize[0] = width;
    stabSize[1] = height;
    stabWarm = 2;
    revealWarm = 2;
    return true;
}

// The program comes compiled, or failed, from instantiation. A new pair starts cleared, so
// that its warm-up blurs nothing into the trail.
bool InputStage::SetupReveal() {
    if (!revealProgram.IsLinked()) {
        return false;
    }
    // No size check is needed, since SetupStabiliser frees this pair whenever the size changes.
    if (revealPair.Exists()) {
        return true;
    }
    revealWarm = 2;
    return revealPair.Allocate(stabSize[0], stabSize[1], GL_RGBA8);
}

void InputStage::Release() {
    stabPair.Release();
    revealPair.Release();
    stabSize[0] = stabSize[1] = 0;
    inputPassActive = false;
    revealActive = false;
}

GLuint InputStage::Run(const ScreenQuad& quad, const InputStageInputs& inputs) {
    const bool stabilise = inputs.person && inputs.edgeSmooth > 0.001f;
    if (!stabilise && !inputs.revealRequested) {
        inputPassActive = false;
        revealActive = false;
        return inputs.hostTexture;
    }
    // After idle frames the pairs still hold images from before the gap, so both warm-ups start
    // over.
    if (!inputPassActive) {
        stabWarm = 2;
        revealWarm = 2;
    }
    // When the reveal joins a stabiliser that is already running, only the trail warms up again.
    if (inputs.revealRequested && !revealActive) {
        revealWarm = 2;
    }
    inputPassActive = true;
    revealActive = inputs.revealRequested;

    int width = std::max(1, inputs.allocatedWidth);
    int height = std::max(1, inputs.allocatedHeight);
    // A reduced render scale can only shrink the copy, never enlarge it beyond the allocated
    // input.
    if (inputs.render.scale < 0.999f) {
        width = std::min(width, inputs.render.width);
        height = std::min(height, inputs.render.height);
    }
    const bool sized = stabSize[0] == width && stabSize[1] == height && stabPair.Exists();
    if (!sized && !SetupStabiliser(width, height)) {
        return inputs.hostTexture; // tried again next frame
    }
    const bool revealReady = inputs.revealRequested && SetupReveal();

    DrawPass(
        stabPair.Next(), stabiliserProgram, quad,
        {{0, "inputTexture", inputs.hostTexture}, {1, "prevTex", stabPair.Current().Texture()}},
        [&](ShaderProgram& p) {
            glUniform1f(p.FindUniform("amin"), HoldRate(inputs.edgeSmooth, inputs.lastFrameDt));
            glUniform1f(p.FindUniform("warm"), stabWarm < 1 ? 1.0f : 0.0f);
        });
    stabPair.Flip(); // Current() is this frame's copy, Next() the last frame's
    if (stabWarm > 0) {
        --stabWarm;
    }

    if (revealReady) {
        const float texel[2] = {1.0f / static_cast<float>(width),
                                1.0f / static_cast<float>(height)};
        // The decay is given per 1/60 s and rescaled to the frame time: 0.9 becomes 0.9 squared,
        // or 0.81, at 30 frames per second. The clamp also keeps a negative base out of pow.
        const float decay =
            std::pow(std::clamp(inputs.motionDecay, 0.0f, 0.999f), 60.0f * inputs.lastFrameDt);
        // stabWarm has already been lowered for this frame, revealWarm not yet; when both start at
        // 2, the third draw is the first warm one.
        const bool warm = revealWarm < 1 && stabWarm < 1;
        DrawPass(revealPair.Next(), revealProgram, quad,
                 {{0, "curTex", stabPair.Current().Texture()},
                  {1, "prevTex", stabPair.Next().Texture()},
                  {2, "histTex", revealPair.Current().Texture()}},
                 [&](ShaderProgram& p) {
                     glUniform2fv(p.FindUniform("texel"), 1, texel);
                     // Higher sensitivity lowers the threshold: 0 gives 0.14, 0.5 gives 0.085 and
                     // 1 gives 0.03.
                     glUniform1f(p.FindUniform("thr"), 0.14f - 0.11f * inputs.motionSens);
                     glUniform1f(p.FindUniform("decay"), decay);
                     glUniform1f(p.FindUniform("warm"), warm ? 1.0f : 0.0f);
                 });
        revealPair.Flip();
        if (revealWarm > 0) {
            --revealWarm;
        }
    }
    return stabPair.Current().Texture();
}
