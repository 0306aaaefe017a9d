/*
 * Turns the input texture into a blurred, time-smoothed mask on the field grid. maskWork serves
 * twice: the mask pass fills it, the horizontal blur reads it into blurScratch, and the vertical
 * blur overwrites it, so the draws must keep this order. The smoother then combines that result
 * with the current maskFieldPair target and writes the other one, and the index flips so that
 * later readers find the new field.
 */
#include "framework/passes/mask_field.h"

#include "framework/frame_timing.h"
#include "framework/pass_draw.h"

#include <cmath>

float SmootherMinimumRate(float edgeSmooth, float frameDt) {
    return edgeSmooth > 0.001f ? HoldRate(edgeSmooth, frameDt) : 1.0f;
}

void RenderMaskField(const MaskFieldPrograms& programs, const ScreenQuad& quad,
                     const MaskFieldInputs& inputs, FieldGrid& grid) {
    const float texel[2] = {1.0f / kFieldWidth, 1.0f / static_cast<float>(grid.height)};

    DrawPass(grid.maskWork, programs.mask, quad, {{0, "inputTexture", inputs.inputTexture}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel);
                 glUniform1f(p.FindUniform("maskMode"), static_cast<float>(inputs.maskMode));
                 glUniform1f(p.FindUniform("lumaKey"), inputs.lumaKey);
             });

    DrawPass(grid.blurScratch, programs.blur, quad, {{0, "src", grid.maskWork.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2f(p.FindUniform("dir"), texel[0], 0.0f);
                 glUniform1f(p.FindUniform("passIndex"), 0.0f);
             });
    DrawPass(grid.maskWork, programs.blur, quad, {{0, "src", grid.blurScratch.Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2f(p.FindUniform("dir"), 0.0f, texel[1]);
                 glUniform1f(p.FindUniform("passIndex"), 1.0f);
             });

    const int current = grid.maskFieldIndex;
    const float amin = SmootherMinimumRate(inputs.edgeSmooth, inputs.lastFrameDt);
    // The countdown runs after the draw, so a counter of 2 gives two draws with warm at 0 and the
    // third is the first with 1.
    const float warm = grid.maskFieldWarm < 1 ? 1.0f : 0.0f;
    DrawPass(grid.maskFieldPair[1 - current], programs.smoother, quad,
             {{0, "curTex", grid.maskWork.Texture()},
              {1, "prevTex", grid.maskFieldPair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform1f(p.FindUniform("amin"), amin);
                 glUniform1f(p.FindUniform("warm"), warm);
             });
    // Flipped only after the draw, because the pass samples the current target and must not write
    // the texture it reads.
    grid.maskFieldIndex = 1 - current;
    if (grid.maskFieldWarm > 0) {
        --grid.maskFieldWarm;
    }
}
