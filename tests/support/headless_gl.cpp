/*
 * Makes OpenGL 4.1 core contexts without a window, through EGL's surfaceless platform. The display
 * is opened once and shared, while each HeadlessContext owns just its context. MainTestContext
 * creates one, makes it current and loads the GL entry points, in that order. With no surface
 * there is no default framebuffer to draw on, so drawing needs a framebuffer object.
 */
#include "tests/support/headless_gl.h"

#include "host/gl_loader.h"

#include <EGL/eglext.h>
#include <cstdio>
#include <cstdlib>

namespace {

EGLDisplay SurfacelessDisplay() {
    // The first call opens the display and later calls reuse the result, a failure included. It is
    // not closed here, since contexts share it.
    static EGLDisplay display = [] {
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

HeadlessContext::~HeadlessContext() {
    if (context != EGL_NO_CONTEXT) {
        // EGL puts off destroying a context that is still current, so it is released first.
        if (eglGetCurrentContext() == context) {
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
        eglDestroyContext(display, context);
    }
}

bool HeadlessContext::Create() {
    display = SurfacelessDisplay();
    if (display == EGL_NO_DISPLAY || !eglBindAPI(EGL_OPENGL_API)) {
        std::fprintf(stderr, "headless GL: no surfaceless EGL display\n");
        return false;
    }
    // The surface type is stated because EGL otherwise asks for window support, which a display
    // without windows may not offer.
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
    // When no config matches, the context is created without one, which is enough as it has no
    // surface to fit.
    context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                               contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        std::fprintf(stderr, "headless GL: no OpenGL 4.1 core context (EGL error 0x%x)\n",
                     eglGetError());
        return false;
    }
    return true;
}

bool HeadlessContext::MakeCurrent() const {
    return eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) == EGL_TRUE;
}

HeadlessContext& MainTestContext() {
    static HeadlessContext* main = [] {
        // Held by pointer and not deleted, so no destructor calls EGL while the process is
        // shutting down.
        auto* created = new HeadlessContext; // lives for the whole test binary
        if (!created->Create() || !created->MakeCurrent() || !LoadGlEntryPointsOnce()) {
            std::fprintf(stderr, "headless GL: cannot run GL tests\n");
            std::abort();
        }
        return created;
    }();
    // Done on each call, as a test may have released this context or made another one current
    // since.
    main->MakeCurrent();
    return *main;
}

// This affects the calling thread only; the context itself lives on and can be made current again.
void ReleaseCurrentContext() {
    eglMakeCurrent(SurfacelessDisplay(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}
