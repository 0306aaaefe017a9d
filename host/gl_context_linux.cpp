/*
 * Asks GLX only when EGL reports no context current on this thread.
 */
#include "host/gl_context.h"

#include <EGL/egl.h>
#include <GL/glx.h>

GlContextHandle CurrentGlContext() {
    if (EGLContext egl = eglGetCurrentContext(); egl != EGL_NO_CONTEXT) {
        return egl;
    }
    return glXGetCurrentContext();
}
