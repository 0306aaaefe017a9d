#pragma once

// The scaled main output: below full render scale the main pass draws into a pooled target
// of the render size, which is then copied up into the host viewport with one bilinear draw.
// Instances in one context that draw at the same size share the target (render_target_pool.h).

#include "framework/render_scale.h"
#include "framework/render_target_pool.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"

struct ScaledOutput {
    // The pooled target at the render size: what the main pass draws into this frame, or
    // null when it cannot (no copy program, or no target), and the frame draws at full size.
    const RenderTarget* Setup(const RenderSize& render);
    // Copies the target into the host's framebuffer (bound on entry) in the viewport set.
    void Run(const ScreenQuad& quad);
    // Gives the pooled target back.
    void Release();

    ShaderProgram outputCopyProgram;
    PooledTargetHolder scaledTarget;
    int scaledSize[2] = {0, 0}; // the target in use; 0, 0 = none
};
