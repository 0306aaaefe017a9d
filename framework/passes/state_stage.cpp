/*
 * Readies the state pair for a frame: allocates it, decides on a reset and sets the time step.
 * Each successful or failed call moves lastTime on, so Prepare belongs once in a frame, before the
 * state passes.
 */
#include "framework/passes/state_stage.h"

#include "host/scoped_bindings.h"

#include <algorithm>

bool StateStage::Prepare(TargetSize wanted, double now) {
    bool fresh = false;
    if (wanted != size || !pair[0].Exists()) {
        pair[0].Release();
        pair[1].Release();
        fresh = pair[0].Allocate(wanted[0], wanted[1], GL_RGBA16F) &&
                pair[1].Allocate(wanted[0], wanted[1], GL_RGBA16F);
        // If only one target could be made, it is released too, so the pair never exists by half.
        if (!fresh) {
            pair[0].Release();
            pair[1].Release();
        }
        size = fresh ? wanted : TargetSize{0, 0};
    }
    // Written so that a host time that is not a number resets rather than stepping by NaN.
    const double elapsed = now - lastTime;
    // A step of 1.5 s or -0.2 s resets; a step of 0 does not, and is raised to 1/240 s below.
    const bool reset = fresh || lastTime < 0.0 || !(elapsed >= 0.0 && elapsed <= 1.0);
    if (reset) {
        dt = 1.0f / 60.0f;
        if (size[0] > 0) {
            const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Both are cleared because index is kept over a reset, so either may be the one read
            // first.
            for (const RenderTarget& target : pair) {
                ScopedFramebufferBinding binding(target.Framebuffer());
                glClearBufferfv(GL_COLOR, 0, zero);
            }
        }
    } else {
        dt = static_cast<float>(std::clamp(elapsed, 1.0 / 240.0, 1.0 / 15.0));
    }
    lastTime = now;
    return size[0] > 0;
}

void StateStage::Release() {
    pair[0].Release();
    pair[1].Release();
    size = {0, 0};
    lastTime = -1.0;
}
