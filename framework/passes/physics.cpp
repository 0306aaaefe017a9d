/*
 * Advances the body's velocity and spring state by one step, drawing both in a single pass. The
 * two pairs share physIndex: a run samples the targets at that index, draws into the others, then
 * swaps. Setup must have succeeded before Run.
 */
#include "framework/passes/physics.h"

#include "framework/field_size.h"
#include "framework/pass_draw.h"

bool BodyPhysics::Setup(int height) {
    Release();
    bool ok = true;
    // The loop stops at the first failure, and each framebuffer is attached only once both of its
    // targets exist.
    for (int k = 0; ok && k < 2; ++k) {
        ok = physPair[k].Allocate(kFieldWidth, height, GL_RGBA16F) &&
             springPair[k].Allocate(kFieldWidth, height, GL_RGBA16F) &&
             AttachOutputs(physicsOutputs[k], {&springPair[k], &physPair[k]});
    }
    if (!ok) {
        Release();
        return false;
    }
    for (int k = 0; k < 2; ++k) {
        // Both halves are cleared because physIndex is not reset, so either may be the one the
        // next run samples first.
        physPair[k].Clear();
        springPair[k].Clear();
    }
    physWarm = 2;
    return true;
}

void BodyPhysics::Release() {
    for (int k = 0; k < 2; ++k) {
        physPair[k].Release();
        springPair[k].Release();
        physicsOutputs[k].Release();
    }
}

void BodyPhysics::Run(const ScreenQuad& quad, const PhysicsInputs& inputs) {
    const int height = physPair[0].Height();
    const std::array<float, 2> texel = FieldTexel(height);
    const int current = physIndex;
    const float warm = physWarm < 1 ? 1.0f : 0.0f;
    // GL leaves sampling a texture that is being drawn to undefined, hence the other index: with
    // physIndex 0 this draws into physicsOutputs[1].
    DrawPass(physicsOutputs[1 - current].Get(), kFieldWidth, height, physicsProgram, quad,
             {{0, "fieldTex", inputs.maskField},
              {1, "physTex", physPair[current].Texture()},
              {2, "physVTex", springPair[current].Texture()}},
             [&](ShaderProgram& p) {
                 glUniform2fv(p.FindUniform("fieldTexel"), 1, texel.data());
                 glUniform1f(p.FindUniform("dt"), inputs.frameDt);
                 glUniform1f(p.FindUniform("warm"), warm);
                 glUniform1f(p.FindUniform("inertia"), inputs.inertia);
             });
    physIndex = 1 - current;
    if (physWarm > 0) {
        --physWarm;
    }
}
