#pragma once

// The pre-pass target: the effect's fxPre evaluated once a frame into a smaller target that
// the state and main passes sample as preTex. It has no memory; the target is made again
// only when its size changes. A fixed size holds 32-bit floats for per-cell data.

#include "framework/passes/memory_size.h"
#include "framework/render_target.h"

struct PrePass {
    RenderTarget target;
    TargetSize size{0, 0}; // 0, 0: unusable

    // The target at this size and format (32-bit float when fixedSize), made anew when the
    // size changed or it does not exist. False when it cannot be made: no pre-pass this frame,
    // and tried again on the next.
    bool Prepare(TargetSize wanted, bool fixedSize);
    void Release();
};
