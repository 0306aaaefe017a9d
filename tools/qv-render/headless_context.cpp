/*
 * Creates an OpenGL 4.1 core context that needs neither a window nor a display server, and makes
 * it current on the calling thread. The constructor goes through the steps in a fixed order:
 * display, API, config, context, make current, load entry points. GL functions can be loaded only
 * once a context is current, so that step is last. A failing step throws RenderError, after
 * destroying the context if there already is one.
 */
#include "tools/qv-render/headless_context.h"

#include "tools/qv-render/render_error.h"

#include <GL/glew.h>

#include <EGL/eglext.h>
#include <string>

namespace qvrender {
namespace {

EGLDisplay OpenSurfacelessDisplay() {
    // This is an extension function, so its address is looked up at run time and is null where EGL
    // lacks it.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        throw RenderError("no OpenGL: EGL lacks eglGetPlatformDisplayEXT");
    }
    EGLDisplay display =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, &major, &minor)) {
        throw RenderError("no OpenGL: Mesa's surfaceless EGL display is not available "
                          "(is libegl-mesa0 installed?)");
    }
    return display;
}

// GLEW's entry points are function pointers that stay null when loading fails, so this tests the
// pointers and calls nothing.
bool HostEntryPointsPresent() {
    return glGenBuffers && glBindBuffer && glBufferData && glMapBufferRange && glUnmapBuffer &&
           glGenFramebuffers && glBindFramebuffer && glFramebufferTexture2D &&
           glCheckFramebufferStatus && glFenceSync && glClientWaitSync && glDeleteSync &&
           glUseProgram && glBindVertexArray && glActiveTexture && glBlendEquationSeparate &&
           glBlendFuncSeparate;
}

// Debian's GLEW is built for GLX: in an EGL context glewInit answers
// GLEW_ERROR_NO_GLX_DISPLAY after it has loaded the core entry points, so that answer counts
// as success when the entry points are there.
void LoadEntryPoints() {
    // Has GLEW load entry points even if the driver does not list their extensions in the legacy
    // way, which a core context does not support.
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // Clears the errors left behind, so that a later glGetError does not report them as its own.
    while (glGetError() != GL_NO_ERROR) { // glewInit probes extensions the legacy way
    }
    if ((result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) || !HostEntryPointsPresent()) {
        throw RenderError("no OpenGL: cannot load the GL entry points (GLEW error " +
                          std::to_string(result) + ")");
    }
}

} // namespace

HeadlessContext::HeadlessContext() {
    display = OpenSurfacelessDisplay();
    // EGL's default API is OpenGL ES, so without this eglCreateContext would not make a desktop
    // context.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        throw RenderError("no OpenGL: EGL cannot bind the desktop OpenGL API");
    }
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
    // If no config matched, count is 0 and the context is requested without one. That is enough
    // here, as no EGL surface is ever created.
    context = eglCreateContext(display, count > 0 ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                               contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        throw RenderError("no OpenGL 4.1 core context (EGL error " + std::to_string(eglGetError()) +
                          ")");
    }
    // With no surface there is no default framebuffer to draw to; drawing has to go into
    // framebuffer objects.
    if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
        // The destructor does not run when a constructor throws, so the context is destroyed here,
        // and likewise in the handler below.
        eglDestroyContext(display, context);
        throw RenderError("cannot make the OpenGL context current");
    }
    try {
        LoadEntryPoints();
    } catch (...) {
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(display, context);
        throw;
    }
}

HeadlessContext::~HeadlessContext() {
    // The display stays initialised: EGL shares it process-wide, and a loaded effect module
    // may still hold per-display state.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    // The context was released first because EGL puts off destroying one that is still current.
    eglDestroyContext(display, context);
}

} // namespace qvrender
