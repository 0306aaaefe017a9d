#pragma once

// A host's OpenGL context without a window or a GPU: a 4.1-or-later core profile on Mesa's
// surfaceless EGL platform. Construction makes it current on the calling thread and loads the
// GL entry points (once per process: GLEW's tables are process-wide).

#include <EGL/egl.h>

namespace hostkit {

class HeadlessContext {
  public:
    HeadlessContext(); // throws HostError when no such context can be made
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    void MakeCurrent() const; // throws HostError
    // Leaves the calling thread with no context current.
    static void ReleaseCurrent();

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

// One context for a whole process of tests or benchmarks: made on first use, kept until the
// process ends, and made current by every call.
HeadlessContext& ProcessContext();

} // namespace hostkit
