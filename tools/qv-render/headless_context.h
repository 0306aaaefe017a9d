#pragma once

// The host's OpenGL context: a 4.1-or-later core profile on Mesa's surfaceless EGL platform,
// so qv-render needs neither a window nor a GPU. It is current on the constructing thread
// for the object's life, with the GL entry points loaded.

#include <EGL/egl.h>

namespace qvrender {

class HeadlessContext {
  public:
    HeadlessContext(); // throws RenderError when no such context can be made
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

  private:
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
};

} // namespace qvrender
