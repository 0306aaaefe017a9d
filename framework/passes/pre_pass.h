#pragma once

// The pre-pass target: the effect's fxPre evaluated once a frame into a smaller target that
// the state and main passes sample as preTex. It has no memory; the target is made again
// only when its size changes. A fixed size holds 32-bit floats for per-cell data.

#include "framework/function_ref.h"
#include "framework/passes/memory_size.h"
#include "framework/render_target.h"
#include "host/scoped_bindings.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

// What the pre-pass and state programs read of the frame, as the main program does: the
// input and the fields, the kit's uniforms and `resolution`. FXBase binds them.
using BindFrameInputs = FunctionRef<void(ShaderProgram&, ScopedTextureUnits&)>;

struct PrePass {
    // The target at this size and format (32-bit float when fixedSize), made anew when the
    // size changed or it does not exist. False when it cannot be made: no pre-pass this frame,
    // and tried again on the next.
    bool Setup(TargetSize wanted, bool fixedSize);
    // The effect's fxPre into the target, with `preTexel`; leaves the viewport at its size.
    void Run(const ScreenQuad& quad, BindFrameInputs bindFrameInputs);
    void Release();

    ShaderProgram preProgram; // the effect's own, assembled from its body
    RenderTarget target;
    TargetSize size{0, 0}; // 0, 0: unusable
};
