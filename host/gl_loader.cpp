#include "host/gl_loader.h"

#include "host/gl_headers.h"

#include <mutex>

namespace {

// The entry points beyond OpenGL 1.1 that the plugin or a host kit calls.
bool EntryPointsPresent() {
    return glCreateShader && glShaderSource && glCompileShader && glCreateProgram &&
           glLinkProgram && glUseProgram && glGetUniformLocation && glUniform1i && glUniform4fv &&
           glGenVertexArrays && glBindVertexArray && glGenBuffers && glBindBuffer && glBufferData &&
           glVertexAttribPointer && glGenFramebuffers && glBindFramebuffer &&
           glFramebufferTexture2D && glCheckFramebufferStatus && glBlitFramebuffer && glFenceSync &&
           glClientWaitSync && glDeleteSync && glMapBufferRange && glUnmapBuffer && glGenQueries &&
           glActiveTexture && glBlendEquationSeparate && glBlendFuncSeparate;
}

} // namespace

bool LoadGlEntryPoints() {
    glewExperimental = GL_TRUE;
    const GLenum result = glewInit();
    // glewInit may leave GL_INVALID_ENUM behind from probing extensions the old way.
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; ++i) {
    }
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        return false;
    }
    return EntryPointsPresent();
}

bool LoadGlEntryPointsOnce() {
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] { loaded = LoadGlEntryPoints(); });
    return loaded;
}
