#include "host/gl_loader.h"

#include "host/gl_headers.h"

#include <mutex>

namespace {

// Debian's GLEW is built for GLX. In a context made through EGL it returns
// GLEW_ERROR_NO_GLX_DISPLAY after it has already loaded the core entry points, so that
// answer counts as success when the entry points this plugin calls are there.
bool CoreEntryPointsPresent() {
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram &&
           glLinkProgram && glUseProgram && glGetUniformLocation && glUniform1i && glUniform4fv &&
           glGenVertexArrays && glBindVertexArray && glGenBuffers && glBufferData &&
           glVertexAttribPointer && glGenFramebuffers && glFramebufferTexture2D &&
           glCheckFramebufferStatus && glBlitFramebuffer && glFenceSync && glClientWaitSync &&
           glDeleteSync && glMapBufferRange && glUnmapBuffer && glGenQueries;
}

bool LoadNow() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit may leave GL_INVALID_ENUM behind from probing extensions the old way.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        return false;
    }
    return CoreEntryPointsPresent();
}

} // namespace

bool LoadGlEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = LoadNow(); });
    return loaded;
}
