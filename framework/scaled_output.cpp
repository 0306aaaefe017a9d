/*
 * Borrows a pooled target for the main pass and draws it back up; Run dereferences the pool entry
 * unchecked, so it may follow only a Setup that returned non-null.
 */
#include "framework/scaled_output.h"

#include "host/scoped_bindings.h"

const RenderTarget* ScaledOutput::Setup(const RenderSize& render) {
    // Without its copy program (it failed to compile) the frame is drawn at full size.
    if (!outputCopyProgram.IsLinked() ||
        !AcquirePooledTarget(scaledTarget, render.width, render.height)) {
        // Zeroed so that a size from an earlier frame does not outlive a refused Setup.
        scaledSize[0] = scaledSize[1] = 0;
        return nullptr;
    }
    scaledSize[0] = render.width;
    scaledSize[1] = render.height;
    return &scaledTarget.entry->target;
}

void ScaledOutput::Run(const ScreenQuad& quad) {
    ScopedProgramBinding program(outputCopyProgram.GetGLID());
    ScopedSamplerBinding source(0, scaledTarget.entry->target.Texture());
    glUniform1i(outputCopyProgram.FindUniform("src"), 0);
    quad.Draw();
}

void ScaledOutput::Release() {
    ReleasePooledTarget(scaledTarget);
    scaledSize[0] = scaledSize[1] = 0;
}
