/*
 * Makes an OpenGL 4.1 core context through EGL with no window and no surface, so drawing has to go
 * to framebuffer objects. All instances share one display, which is never terminated, while each
 * owns its context in `handle`. The constructor goes from display to API to config to context and
 * loads the entry points last, because that needs a current context.
 */
#include "hostkit/headless_context.h"

#include "host/gl_headers.h"
#include "hostkit/host_error.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <string>

namespace hostkit {
namespace {

// The display is initialised once and stays so: EGL shares it process-wide, and a loaded
// effect module may keep per-display state of its own.
EGLDisplay SurfacelessDisplay() {
    // Runs once per process, and a failure is kept as well: after EGL_NO_DISPLAY, every later
    // construction throws without trying again.
    static const EGLDisplay display = [] {
        auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
            eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay == nullptr) {
            return EGL_NO_DISPLAY;
        }
        EGLDisplay found =
            getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        EGLint major = 0;
        EGLint minor = 0;
        if (found == EGL_NO_DISPLAY || !eglInitialize(found, &major, &minor)) {
            return EGL_NO_DISPLAY;
        }
        return found;
    }();
    return display;
}

} // namespace

HeadlessContext::HeadlessContext() {
    const EGLDisplay display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY) {
        throw HostError("no OpenGL: Mesa's surfaceless EGL display is not available "
                        "(is libegl-mesa0 installed?)");
    }
    if (!eglBindAPI(EGL_OPENGL_API)) {
        throw HostError("no OpenGL: EGL cannot bind the desktop OpenGL API");
    }
    // EGL asks for window support unless told otherwise, and a surfaceless display has no windows
    // to offer, so pbuffer support is requested instead.
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    eglChooseConfig(display, configAttributes, &config, 1, &count);
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION,
                                        4,
                                        EGL_CONTEXT_MINOR_VERSION,
                                        1,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK,
                                        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    // `count` stays 0 when no config matches, and the context is then requested without one. That
    // is enough here, since no surface is ever created from the config.
    const EGLContext context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR,
                                                EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        throw HostError("no OpenGL 4.1 core context (EGL error " + std::to_string(eglGetError()) +
                        ")");
    }
    // The order matters: entry points are loaded only once the context is current. If either step
    // fails, the context is destroyed by hand, because a constructor that throws never reaches the
    // destructor.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) || !EntryPointsLoaded()) {
        ReleaseCurrent();
        eglDestroyContext(display, context);
        throw HostError("no OpenGL: cannot make the context current and load the GL entry points");
    }
    handle = context;
}

HeadlessContext::~HeadlessContext() {
    // Released only if it is this thread's current context, so destroying one instance leaves
    // another that is in use current.
    if (eglGetCurrentContext() == handle) {
        ReleaseCurrent();
    }
    eglDestroyContext(SurfacelessDisplay(), handle);
}

void HeadlessContext::MakeCurrent() const {
    if (!eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, handle)) {
        throw HostError("cannot make the OpenGL context current (EGL error " +
                        std::to_string(eglGetError()) + ")");
    }
}

void HeadlessContext::ReleaseCurrent() {
    eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

} // namespace hostkit
