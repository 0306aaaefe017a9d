#pragma once

// A host's OpenGL context that shows nothing: a 4.1-or-later core profile, on Mesa's
// surfaceless EGL platform on Linux, and through WGL with a hidden window on Windows.
// Construction makes it current on the calling thread and loads the GL entry points (once per
// process: GLEW's tables are process-wide).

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
    // Loads the GL entry points with the first context only: a later load would also replace
    // entry points that a test has swapped for counting ones.
    static bool EntryPointsLoaded();

    // The platform's handles: the EGL context; on Windows the WGL context, its hidden window
    // and the window's device context.
    void* handle = nullptr;
    void* window = nullptr;
    void* deviceContext = nullptr;
};

// One context for a whole process of tests or benchmarks: made on first use, kept until the
// process ends, and made current by every call.
HeadlessContext& ProcessContext();

} // namespace hostkit
