/*
 * Produces the texture that later passes sample: the host's own when neither smoothing nor reveal
 * is wanted, else a stabilised copy. The stabiliser draws from the host texture and its previous
 * result into the other target of a pair, then the reveal pass reads the new and previous copies
 * plus its own last result. Both pairs persist between frames and swap by index. Warm counters
 * tell the shaders when the earlier results may be used, and restart whenever those are stale or
 * new.
 */
#include "framework/passes/input_stage.h"

#include "framework/frame_timing.h"
#include "framework/pass_draw.h"

#include <algorithm>
#include <cmath>

namespace {

// Both stabiliser targets at w x h, or neither: a pair that is half there would draw into
// framebuffer 0, the host's. A new pair starts cleared: during its two warm-up draws the
// stabiliser reads the previous target where the key is nearly transparent, and a fresh
// texture holds whatever the driver left there.
bool AllocateStabiliser(InputStage& stage, int width, int height) {
    // The reveal pair goes too, since it shares this size; RevealReady makes it again when it is
    // next wanted.
    for (RenderTarget* target :
         {&stage.stabPair[0], &stage.stabPair[1], &stage.revealPair[0], &stage.revealPair[1]}) {
        target->Release();
    }
    if (!stage.stabPair[0].Allocate(width, height, GL_RGBA8) ||
        !stage.stabPair[1].Allocate(width, height, GL_RGBA8)) {
        stage.stabPair[0].Release();
        stage.stabPair[1].Release();
        stage.stabSize[0] = stage.stabSize[1] = 0;
        return false;
    }
    stage.stabPair[0].Clear();
    stage.stabPair[1].Clear();
    stage.stabSize[0] = width;
    stage.stabSize[1] = height;
    stage.stabWarm = 2;
    stage.revealWarm = 2;
    return true;
}

// The reveal targets, made on first need (the program comes compiled, or failed, from
// instantiation). A new pair starts cleared, so that its warm-up blurs nothing into the trail.
bool RevealReady(InputStage& stage, const ShaderProgram& program) {
    if (!program.IsLinked()) {
        return false;
    }
    // Checking one target is enough, because the two are always made and released together.
    if (stage.revealPair[0].Exists()) {
        return true;
    }
    stage.revealWarm = 2;
    const int width = stage.stabSize[0];
    const int height = stage.stabSize[1];
    if (!stage.revealPair[0].Allocate(width, height, GL_RGBA8) ||
        !stage.revealPair[1].Allocate(width, height, GL_RGBA8)) {
        stage.revealPair[0].Release();
        stage.revealPair[1].Release();
        return false;
    }
    stage.revealPair[0].Clear();
    stage.revealPair[1].Clear();
    return true;
}

} // namespace

void InputStage::Release() {
    // The indices can stay as they are, since either target may be read first. Clearing
    // inputPassActive makes the next active run restart both warm-ups.
    for (RenderTarget* target : {&stabPair[0], &stabPair[1], &revealPair[0], &revealPair[1]}) {
        target->Release();
    }
    stabSize[0] = stabSize[1] = 0;
    inputPassActive = false;
    revealActive = false;
}

GLuint RunInputStage(InputStage& stage, const InputStagePrograms& programs, const ScreenQuad& quad,
                     const InputStageInputs& inputs) {
    // Edge smoothing counts only with person set, but a reveal request alone still runs the
    // stabiliser, because the reveal pass reads its output.
    const bool stabilise = inputs.person && inputs.edgeSmooth > 0.001f;
    if (!stabilise && !inputs.revealRequested) {
        stage.inputPassActive = false;
        stage.revealActive = false;
        return inputs.hostTexture;
    }
    // After a pause the pairs still hold pictures from before it, so neither may be used as the
    // previous frame.
    if (!stage.inputPassActive) {
        stage.stabWarm = 2;
        stage.revealWarm = 2;
    }
    // Here the stabiliser may have kept running, so only the reveal trail is out of date.
    if (inputs.revealRequested && !stage.revealActive) {
        stage.revealWarm = 2;
    }
    stage.inputPassActive = true;
    stage.revealActive = inputs.revealRequested;

    int width = std::max(1, inputs.allocatedWidth);
    int height = std::max(1, inputs.allocatedHeight);
    if (inputs.render.scale < 0.999f) {
        // The render size can shrink the copy but not enlarge it: an input 1920 wide with a render
        // width of 960 gives 960, while one of 640 stays at 640.
        width = std::min(width, inputs.render.width);
        height = std::min(height, inputs.render.height);
    }
    const bool sized = stage.stabSize[0] == width && stage.stabSize[1] == height &&
                       stage.stabPair[0].Exists() && stage.stabPair[1].Exists();
    if (!sized && !AllocateStabiliser(stage, width, height)) {
        return inputs.hostTexture; // tried again next frame
    }
    // This has to follow the allocation above, which sets the size RevealReady uses and drops any
    // old reveal pair.
    const bool revealReady = inputs.revealRequested && RevealReady(stage, programs.reveal);

    // k keeps naming the previous target after stabIndex flips below, and the reveal pass depends
    // on that. Reading one target and drawing into the other avoids sampling the texture being
    // drawn to, which OpenGL leaves undefined.
    const int k = stage.stabIndex;
    DrawPass(stage.stabPair[1 - k], programs.stabiliser, quad,
             {{0, "inputTexture", inputs.hostTexture}, {1, "prevTex", stage.stabPair[k].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform1f(p.FindUniform("amin"),
                             HoldRate(inputs.edgeSmooth, inputs.lastFrameDt));
                 // From a count of 2, the first two draws send 0 and the third sends 1.
                 glUniform1f(p.FindUniform("warm"), stage.stabWarm < 1 ? 1.0f : 0.0f);
             });
    stage.stabIndex = 1 - k;
    if (stage.stabWarm > 0) {
        --stage.stabWarm;
    }

    if (revealReady) {
        const int r = stage.revealIndex;
        const float texel[2] = {1.0f / static_cast<float>(width),
                                1.0f / static_cast<float>(height)};
        // The decay is meant per frame at 60 fps and is rescaled to the real frame time: 0.92 at
        // 30 fps becomes 0.92 squared, about 0.846, so the trail fades equally fast in seconds.
        const float decay =
            std::pow(std::clamp(inputs.motionDecay, 0.0f, 0.999f), 60.0f * inputs.lastFrameDt);
        // stabWarm has already been lowered for this frame's draw. Both counters must be used up,
        // as the pass reads the previous stabilised copy as well as its own trail.
        const bool warm = stage.revealWarm < 1 && stage.stabWarm < 1;
        DrawPass(stage.revealPair[1 - r], programs.reveal, quad,
                 {{0, "curTex", stage.stabPair[stage.stabIndex].Texture()},
                  {1, "prevTex", stage.stabPair[k].Texture()},
                  {2, "histTex", stage.revealPair[r].Texture()}},
                 [&](ShaderProgram& p) {
                     glUniform2fv(p.FindUniform("texel"), 1, texel);
                     // More sensitivity lowers the threshold: 0 gives 0.14, 0.6 gives 0.074 and 1
                     // gives 0.03.
                     glUniform1f(p.FindUniform("thr"), 0.14f - 0.11f * inputs.motionSens);
                     glUniform1f(p.FindUniform("decay"), decay);
                     glUniform1f(p.FindUniform("warm"), warm ? 1.0f : 0.0f);
                 });
        stage.revealIndex = 1 - r;
        if (stage.revealWarm > 0) {
            --stage.revealWarm;
        }
    }
    // Only the stabilised copy is returned; the reveal result stays in revealPair at revealIndex.
    return stage.stabPair[stage.stabIndex].Texture();
}
