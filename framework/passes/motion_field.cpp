/*
 * Draws the motion pass from the input and its own previous result, then flips the pair so that
 * the new result is the current one. The grid height comes from the pair itself, so Setup must
 * have succeeded before Run.
 */
#include "framework/passes/motion_field.h"

#include "framework/field_size.h"
#include "framework/pass_draw.h"

#include <algorithm>
#include <cmath>

float MotionDecayFactor(float motionDecay, float frameDt) {
    // std::clamp would let a NaN through, since comparisons with it are false, so NaN becomes 0
    // first.
    const float clamped = std::clamp(std::isnan(motionDecay) ? 0.0f : motionDecay, 0.0f, 0.999f);
    // A decay of 0.9 gives 0.9 at 60 frames a second and 0.9² = 0.81 at 30, the same fade per
    // second.
    return std::pow(clamped, 60.0f * frameDt);
}

bool MotionField::Setup(int height) {
    motionFieldWarm = 2;
    return motionFieldPair.Allocate(kFieldWidth, height, GL_RGBA16F);
}

void MotionField::Run(const ScreenQuad& quad, const MotionFieldInputs& inputs) {
    const std::array<float, 2> texel = FieldTexel(motionFieldPair.Current().Height());
    const float decay = MotionDecayFactor(inputs.decay, inputs.lastFrameDt);
    // The first two frames after allocation see no motion: the previous luma is not valid yet.
    const float warm = motionFieldWarm < 1 ? 1.0f : 0.0f;
    DrawPass(motionFieldPair.Next(), motionProgram, quad,
             {{0, "inputTexture", inputs.inputTexture},
              {1, "prevTex", motionFieldPair.Current().Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel.data());
                 glUniform1f(p.FindUniform("sens"), inputs.sensitivity);
                 glUniform1f(p.FindUniform("decay"), decay);
                 glUniform1f(p.FindUniform("warm"), warm);
             });
    // Flipped only after the draw, which samples the current target while writing the next one.
    motionFieldPair.Flip();
    if (motionFieldWarm > 0) {
        --motionFieldWarm;
    }
}
