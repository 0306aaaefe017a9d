#pragma once

// A real headless OpenGL core context for tests: Mesa's surfaceless EGL platform, no window
// and no GPU needed. One context is made current for the whole test binary; tests that need
// to prove per-context behaviour make a second one on demand.

#include "host/gl_headers.h"

#include <EGL/egl.h>

class HeadlessContext {
  public:
    HeadlessContext() = default;
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    // Creates a 4.1-or-later core context; false (with a message on stderr) when it can't.
    bool Create();
    bool MakeCurrent() const;
    bool IsCreated() const { return context != EGL_NO_CONTEXT; }

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// The context every GL test of the binary runs in, made current and with GL loaded.
HeadlessContext& MainTestContext();
// Unbinds any context from the calling thread.
void ReleaseCurrentContext();
