/*
 * Updates the background model by one step in a single draw. It reads the current target of the
 * primary, candidate and state pairs and writes the opposite ones through one framebuffer, so
 * presenceIndex flips them all together.
 */
#include "framework/passes/presence_field.h"

#include "framework/pass_draw.h"

void RenderPresenceField(ShaderProgram& program, const ScreenQuad& quad,
                         const PresenceFieldInputs& inputs, FieldGrid& grid) {
    const int current = grid.presenceIndex;
    const float restart = grid.presenceRestart ? 1.0f : 0.0f;
    DrawPass(grid.presenceOutputs[1 - current].Get(), kFieldWidth, grid.height, program, quad,
             {{0, "inputTexture", inputs.inputTexture},
              {1, "primaryTex", grid.presencePrimaryPair[current].Texture()},
              {2, "candidateTex", grid.presenceCandidatePair[current].Texture()},
              {3, "stateTex", grid.presenceStatePair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("maxUV"), 1, inputs.maxUV);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("restart"), restart);
             });
    grid.presenceIndex = 1 - current;
    // Cleared only after the draw has passed it on, so a restart requested between calls reaches
    // the shader once.
    grid.presenceRestart = false;
}
