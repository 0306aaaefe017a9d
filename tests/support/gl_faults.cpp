/*
 * Swaps three entries of the shared GLEW table for wrappers that call the real entry point and
 * then alter its answer or the texture just attached. The constructor saves the real pointers and
 * the destructor writes them back; the other methods only change settings that the wrappers read
 * at each call. Pointers and settings belong to the whole process, so a second instance made while
 * one is alive would save the wrappers as the real functions, and they would call themselves.
 */
#include "tests/support/gl_faults.h"

#include "tests/support/module_glew.h"

#include "host/gl_headers.h"

#include <utility>

namespace {

PFNGLCHECKFRAMEBUFFERSTATUSPROC realCheckFramebufferStatus;
PFNGLGETSHADERIVPROC realGetShaderiv;
PFNGLFRAMEBUFFERTEXTURE2DPROC realFramebufferTexture2D;
int framebufferChecksLeft = 0; // the check that reaches 0 fails; below 0, none
std::string failingMarker;
bool dirtyTargets = false;

// A texture attached to a framebuffer is filled with opaque white through it, as memory
// that a driver hands out again may hold anything.
void GLAPIENTRY FramebufferTexture2D(GLenum target, GLenum attachment, GLenum textarget,
                                     GLuint texture, GLint level) {
    realFramebufferTexture2D(target, attachment, textarget, texture, level);
    // The status is asked of the real function, so that this check does not use up one counted by
    // FailFramebufferCheck.
    if (dirtyTargets && texture != 0 && attachment == GL_COLOR_ATTACHMENT0 &&
        realCheckFramebufferStatus(target) == GL_FRAMEBUFFER_COMPLETE) {
        const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        glClearBufferfv(GL_COLOR, 0, white);
    }
}

GLenum GLAPIENTRY CheckFramebufferStatus(GLenum target) {
    const GLenum status = realCheckFramebufferStatus(target);
    // Armed with 2, the first check lowers the count to 1 and answers truthfully; the second
    // reaches 0 and fails, and later ones are truthful again.
    if (framebufferChecksLeft > 0 && --framebufferChecksLeft == 0) {
        framebufferChecksLeft = -1;
        return GL_FRAMEBUFFER_UNSUPPORTED;
    }
    return status;
}

bool SourceContains(GLuint shader, const std::string& marker) {
    GLint length = 0;
    realGetShaderiv(shader, GL_SHADER_SOURCE_LENGTH, &length);
    // The length GL reports includes the terminating null, and is 0 for a shader without source;
    // one byte is kept even then.
    std::string source(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderSource(shader, static_cast<GLsizei>(source.size()), nullptr, source.data());
    return source.find(marker) != std::string::npos;
}

void GLAPIENTRY GetShaderiv(GLuint shader, GLenum name, GLint* value) {
    realGetShaderiv(shader, name, value);
    // An empty marker would be found in every source, so it means that no shader is to fail.
    if (name == GL_COMPILE_STATUS && !failingMarker.empty() &&
        SourceContains(shader, failingMarker)) {
        *value = GL_FALSE;
    }
}

} // namespace

GlFaults::GlFaults() {
    RouteModuleGlewThroughSharedTable();
    framebufferChecksLeft = -1;
    failingMarker.clear();
    dirtyTargets = false;
    realCheckFramebufferStatus =
        std::exchange(__glewCheckFramebufferStatus, CheckFramebufferStatus);
    realGetShaderiv = std::exchange(__glewGetShaderiv, GetShaderiv);
    realFramebufferTexture2D = std::exchange(__glewFramebufferTexture2D, FramebufferTexture2D);
}

GlFaults::~GlFaults() {
    __glewCheckFramebufferStatus = realCheckFramebufferStatus;
    __glewGetShaderiv = realGetShaderiv;
    __glewFramebufferTexture2D = realFramebufferTexture2D;
}

void GlFaults::DirtyNewTargets() {
    dirtyTargets = true;
}

void GlFaults::FailFramebufferCheck(int n) {
    framebufferChecksLeft = n;
}

void GlFaults::FailShadersContaining(std::string marker) {
    failingMarker = std::move(marker);
}
