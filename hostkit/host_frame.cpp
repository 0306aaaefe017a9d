/*
 * Runs one effect call from a freshly set entry state and compares the GL state before and after
 * it. RunHostFrame gathers leftover GL errors and changed state into one list and throws them
 * together as a GlStateError, so a single failure names everything that went wrong. The effect's
 * own result is returned only when that list is empty.
 */
#include "hostkit/host_frame.h"

#include "hostkit/gl_state.h"

#include <cstdio>

namespace hostkit {
namespace {

const char* ErrorName(GLenum error) {
    switch (error) {
    case GL_INVALID_ENUM:
        return "invalid enum";
    case GL_INVALID_VALUE:
        return "invalid value";
    case GL_INVALID_OPERATION:
        return "invalid operation";
    case GL_INVALID_FRAMEBUFFER_OPERATION:
        return "invalid framebuffer operation";
    case GL_OUT_OF_MEMORY:
        return "out of memory";
    default:
        return "unknown error";
    }
}

} // namespace

// The base class is initialised first, so the message is joined from `changes_` before the list is
// moved into the member.
GlStateError::GlStateError(std::vector<std::string> changes_)
    : HostError("the effect left GL state changed: " + Join(changes_)),
      changes(std::move(changes_)) {}

std::string GlStateError::Join(const std::vector<std::string>& changes) {
    std::string joined;
    for (const std::string& change : changes) {
        joined += (joined.empty() ? "" : "; ") + change;
    }
    return joined;
}

std::vector<std::string> TakeGlErrors() {
    std::vector<std::string> errors;
    // A lost context can answer errors forever: a few are enough to tell.
    for (int i = 0; i < 8; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) {
            break;
        }
        char line[64];
        std::snprintf(line, sizeof line, "GL error 0x%x (%s) left behind", error, ErrorName(error));
        errors.push_back(line);
    }
    return errors;
}

uint32_t RunHostFrame(GLuint framebuffer, int width, int height,
                      const std::function<uint32_t()>& call, FrameCheck check) {
    EnterHostState(framebuffer, width, height);
    if (check == FrameCheck::kNone) {
        return call();
    }
    TakeGlErrors(); // the host's own, not the effect's
    // Taken after EnterHostState rather than compared with fixed values, so state that function
    // leaves alone, such as the clear colour, is checked against what the host had.
    const GlStateSnapshot before = GlStateSnapshot::Capture();
    const uint32_t result = call();
    // Errors are collected before the second snapshot, so that an error raised by its queries is
    // not blamed on the effect.
    std::vector<std::string> changes = TakeGlErrors();
    if (check == FrameCheck::kStateOnly) {
        changes.clear(); // provoked on purpose: taken, so that they do not outlive the frame
    }
    const std::vector<std::string> stateChanges = GlStateSnapshot::Capture().ChangesFrom(before);
    changes.insert(changes.end(), stateChanges.begin(), stateChanges.end());
    if (!changes.empty()) {
        throw GlStateError(std::move(changes));
    }
    return result;
}

} // namespace hostkit
