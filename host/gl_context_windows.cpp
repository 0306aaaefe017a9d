/*
 * Passes on WGL's answer for the calling thread, null included.
 */
#include "host/gl_context.h"

#include <windows.h>

GlContextHandle CurrentGlContext() {
    return wglGetCurrentContext();
}
