/*
 * Turns the input picture into a smoothed mask with four draws whose order matters. The mask pass
 * fills maskWork, the horizontal blur reads it into blurScratch, and the vertical blur writes back
 * over maskWork, so the unblurred mask is gone by the time the smoother runs. The smoother reads
 * maskWork beside the last smoothed result and draws into the pair's other target. Run takes the
 * grid height from maskWork, so Setup must have succeeded first.
 */
#include "framework/passes/mask_field.h"

#include "framework/field_size.h"
#include "framework/frame_timing.h"
#include "framework/pass_draw.h"

float SmootherMinimumRate(float edgeSmooth, float frameDt) {
    // At 60 frames a second an edgeSmooth of 0.5 gives 1 − 0.45 = 0.55; at 30 it gives 1 − 0.45² ≈
    // 0.80, so the hold lasts equally long at either rate.
    return edgeSmooth > 0.001f ? HoldRate(edgeSmooth, frameDt) : 1.0f;
}

bool MaskField::Setup(int height) {
    Release();
    if (!maskWork.Allocate(kFieldWidth, height, GL_RGBA16F) ||
        !blurScratch.Allocate(kFieldWidth, height, GL_RGBA16F) ||
        !maskFieldPair.Allocate(kFieldWidth, height, GL_RGBA16F)) {
        Release();
        return false;
    }
    maskFieldWarm = 2;
    return true;
}

void MaskField::Release() {
    maskWork.Release();
    blurScratch.Release();
    maskFieldPair.Release();
}

void MaskField::Run(const ScreenQuad& quad, const MaskFieldInputs& inputs) {
    const std::array<float, 2> texel = FieldTexel(maskWork.Height());

    DrawPass(maskWork, maskProgram, quad, {{0, "inputTexture", inputs.inputTexture}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel.data());
                 glUniform1f(p.FindUniform("maskMode"), static_cast<float>(inputs.maskMode));
                 glUniform1f(p.FindUniform("lumaKey"), inputs.lumaKey);
             });

    DrawPass(blurScratch, maskBlurProgram, quad, {{0, "src", maskWork.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2f(p.FindUniform("dir"), texel[0], 0.0f);
                 glUniform1f(p.FindUniform("passIndex"), 0.0f);
             });
    DrawPass(maskWork, maskBlurProgram, quad, {{0, "src", blurScratch.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2f(p.FindUniform("dir"), 0.0f, texel[1]);
                 glUniform1f(p.FindUniform("passIndex"), 1.0f);
             });

    const float amin = SmootherMinimumRate(inputs.edgeSmooth, inputs.lastFrameDt);
    // The counter is read before it is lowered: the first two runs after Setup pass 0, the third
    // and later pass 1.
    const float warm = maskFieldWarm < 1 ? 1.0f : 0.0f;
    DrawPass(maskFieldPair.Next(), smootherProgram, quad,
             {{0, "curTex", maskWork.Texture()}, {1, "prevTex", maskFieldPair.Current().Texture()}},
             [&](ShaderProgram& p) {
                 glUniform1f(p.FindUniform("amin"), amin);
                 glUniform1f(p.FindUniform("warm"), warm);
             });
    maskFieldPair.Flip();
    if (maskFieldWarm > 0) {
        --maskFieldWarm;
    }
}
