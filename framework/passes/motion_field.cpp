/*
 * Draws one step of the motion field from the input texture and the field's own previous result.
 * The draw writes the motionFieldPair target that is not being read, then the index flips and the
 * warm-up counts down, so each call moves the field on by one step.
 */
#include "framework/passes/motion_field.h"

#include "framework/pass_draw.h"

#include <algorithm>
#include <cmath>

float MotionDecayFactor(float motionDecay, float frameDt) {
    // NaN is replaced first: comparisons with it are false, so std::clamp would hand it straight
    // back.
    const float clamped = std::clamp(std::isnan(motionDecay) ? 0.0f : motionDecay, 0.0f, 0.999f);
    // The factor is per 60th of a second: 0.9 stays 0.9 at 1/60 s and becomes 0.81 at 1/30 s, so
    // the trail fades equally fast at either frame rate.
    return std::pow(clamped, 60.0f * frameDt);
}

void RenderMotionField(ShaderProgram& program, const ScreenQuad& quad,
                       const MotionFieldInputs& inputs, FieldGrid& grid) {
    const float texel[2] = {1.0f / kFieldWidth, 1.0f / static_cast<float>(grid.height)};
    const int current = grid.motionFieldIndex;
    const float decay = MotionDecayFactor(inputs.decay, inputs.lastFrameDt);
    // The first two frames after allocation see no motion: the previous luma is not valid yet.
    const float warm = grid.motionFieldWarm < 1 ? 1.0f : 0.0f;
    DrawPass(grid.motionFieldPair[1 - current], program, quad,
             {{0, "inputTexture", inputs.inputTexture},
              {1, "prevTex", grid.motionFieldPair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel);
                 glUniform1f(p.FindUniform("sens"), inputs.sensitivity);
                 glUniform1f(p.FindUniform("decay"), decay);
                 glUniform1f(p.FindUniform("warm"), warm);
             });
    grid.motionFieldIndex = 1 - current;
    if (grid.motionFieldWarm > 0) {
        --grid.motionFieldWarm;
    }
}
