/*
 * Draws the effect's pre-pass into a target that Setup keeps from frame to frame; Run needs a
 * Setup that returned true.
 */
#include "framework/passes/pre_pass.h"

void PrePass::Run(const ScreenQuad& quad, BindFrameInputs bindFrameInputs) {
    ScopedFramebufferBinding framebuffer(target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    ScopedProgramBinding binding(preProgram.GetGLID());
    ScopedTextureUnits units;
    // Called with the program already bound, since glUniform acts on the program in use.
    bindFrameInputs(preProgram, units);
    glUniform2fv(preProgram.FindUniform("preTexel"), 1, TexelOf(size).data());
    quad.Draw();
}

bool PrePass::Setup(TargetSize wanted, bool fixedSize) {
    if (wanted != size || !target.Exists()) {
        target.Release();
        // A failure stores 0, 0, which makes Setup return false now and try again at the next
        // call.
        size = target.Allocate(wanted[0], wanted[1], fixedSize ? GL_RGBA32F : GL_RGBA16F)
                   ? wanted
                   : TargetSize{0, 0};
    }
    return size[0] > 0;
}

void PrePass::Release() {
    target.Release();
    size = {0, 0};
}
