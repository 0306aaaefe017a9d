#pragma once

// Process-wide pool of GL_RGBA8 render targets keyed by GL context and size. Instances that
// draw at the same size in one context share one intermediate target: each clears, draws
// and consumes it inside its own frame. A holder references one entry or none; the last
// holder of an entry deletes its target. No lock: instances are driven from one thread at a
// time, as the host calls them.

#include "framework/render_target.h"
#include "host/gl_context.h"

#include <cassert>
#include <cstddef>

struct PooledTarget {
    GlContextHandle context = nullptr;
    int width = 0;
    int height = 0;
    GLenum format = GL_RGBA8;
    int referenceCount = 1;
    RenderTarget target;
};

// A member that may reference one pool entry. Empty on construction; emptied only by
// ReleasePooledTarget, which needs the entry's context current. A copy would be a second
// reference the count does not know of, so there is none.
struct PooledTargetHolder {
    PooledTargetHolder() = default;
    ~PooledTargetHolder() { assert(entry == nullptr && "a pooled target must be given back"); }
    PooledTargetHolder(const PooledTargetHolder&) = delete;
    PooledTargetHolder& operator=(const PooledTargetHolder&) = delete;

    PooledTarget* entry = nullptr;
};

// The holder references a shared target of this size in the current context, or the call
// fails and the holder is left empty.
bool AcquirePooledTarget(PooledTargetHolder& holder, int width, int height);
void ReleasePooledTarget(PooledTargetHolder& holder);

// Number of live pool entries (for lifecycle checks).
size_t PooledTargetCount();
