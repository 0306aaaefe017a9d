/*
 * Remakes the pre-pass target when its size changes; a failed allocation leaves size at 0, 0, so
 * the next call tries again.
 */
#include "framework/passes/pre_pass.h"

bool PrePass::Prepare(TargetSize wanted, bool fixedSize) {
    if (wanted != size || !target.Exists()) {
        target.Release();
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
