/*
 * Advances the body physics by one step in a single draw on the field grid. It reads the current
 * physPair and springPair targets and writes both opposite ones through one framebuffer, which is
 * why physIndex serves both pairs. The frame's mask field must be finished first, since
 * maskFieldIndex picks the newest one.
 */
#include "framework/passes/physics.h"

#include "framework/pass_draw.h"

void RenderPhysics(ShaderProgram& program, const ScreenQuad& quad, const PhysicsInputs& inputs,
                   FieldGrid& grid) {
    const float texel[2] = {1.0f / kFieldWidth, 1.0f / static_cast<float>(grid.height)};
    const int current = grid.physIndex;
    const float warm = grid.physWarm < 1 ? 1.0f : 0.0f;
    DrawPass(grid.physicsOutputs[1 - current].Get(), kFieldWidth, grid.height, program, quad,
             {{0, "fieldTex", grid.maskFieldPair[grid.maskFieldIndex].Texture()},
              {1, "physTex", grid.physPair[current].Texture()},
              {2, "physVTex", grid.springPair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel);
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("warm"), warm);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
             });
    grid.physIndex = 1 - current;
    if (grid.physWarm > 0) {
        --grid.physWarm;
    }
}
