#include "tests/support/gl_object_counter.h"

#include "host/gl_headers.h"

#include <sstream>
#include <utility>

namespace {

GlObjectCounts created;
GlObjectCounts deleted;

PFNGLGENFRAMEBUFFERSPROC realGenFramebuffers;
PFNGLDELETEFRAMEBUFFERSPROC realDeleteFramebuffers;
PFNGLGENBUFFERSPROC realGenBuffers;
PFNGLDELETEBUFFERSPROC realDeleteBuffers;
PFNGLCREATEPROGRAMPROC realCreateProgram;
PFNGLDELETEPROGRAMPROC realDeleteProgram;
PFNGLCREATESHADERPROC realCreateShader;
PFNGLDELETESHADERPROC realDeleteShader;
PFNGLGENVERTEXARRAYSPROC realGenVertexArrays;
PFNGLDELETEVERTEXARRAYSPROC realDeleteVertexArrays;
PFNGLFENCESYNCPROC realFenceSync;
PFNGLDELETESYNCPROC realDeleteSync;

// Deleting name 0 (or a null sync) frees nothing.
int64_t Live(GLsizei n, const GLuint* names) {
    int64_t count = 0;
    for (GLsizei i = 0; i < n; ++i) {
        count += names[i] != 0 ? 1 : 0;
    }
    return count;
}

void GLAPIENTRY GenFramebuffers(GLsizei n, GLuint* names) {
    created.framebuffers += n;
    realGenFramebuffers(n, names);
}
void GLAPIENTRY DeleteFramebuffers(GLsizei n, const GLuint* names) {
    deleted.framebuffers += Live(n, names);
    realDeleteFramebuffers(n, names);
}
void GLAPIENTRY GenBuffers(GLsizei n, GLuint* names) {
    created.buffers += n;
    realGenBuffers(n, names);
}
void GLAPIENTRY DeleteBuffers(GLsizei n, const GLuint* names) {
    deleted.buffers += Live(n, names);
    realDeleteBuffers(n, names);
}
GLuint GLAPIENTRY CreateProgram() {
    ++created.programs;
    return realCreateProgram();
}
void GLAPIENTRY DeleteProgram(GLuint name) {
    deleted.programs += name != 0 ? 1 : 0;
    realDeleteProgram(name);
}
GLuint GLAPIENTRY CreateShader(GLenum stage) {
    ++created.shaders;
    return realCreateShader(stage);
}
void GLAPIENTRY DeleteShader(GLuint name) {
    deleted.shaders += name != 0 ? 1 : 0;
    realDeleteShader(name);
}
void GLAPIENTRY GenVertexArrays(GLsizei n, GLuint* names) {
    created.vertexArrays += n;
    realGenVertexArrays(n, names);
}
void GLAPIENTRY DeleteVertexArrays(GLsizei n, const GLuint* names) {
    deleted.vertexArrays += Live(n, names);
    realDeleteVertexArrays(n, names);
}
GLsync GLAPIENTRY FenceSync(GLenum condition, GLbitfield flags) {
    ++created.syncs;
    return realFenceSync(condition, flags);
}
void GLAPIENTRY DeleteSync(GLsync sync) {
    deleted.syncs += sync != nullptr ? 1 : 0;
    realDeleteSync(sync);
}

} // namespace

std::string GlObjectCounts::Describe() const {
    std::ostringstream out;
    out << framebuffers << " framebuffers, " << buffers << " buffers, " << programs << " programs, "
        << shaders << " shaders, " << vertexArrays << " vertex arrays, " << syncs << " syncs";
    return out.str();
}

GlObjectCounter::GlObjectCounter() {
    created = {};
    deleted = {};
    realGenFramebuffers = std::exchange(__glewGenFramebuffers, GenFramebuffers);
    realDeleteFramebuffers = std::exchange(__glewDeleteFramebuffers, DeleteFramebuffers);
    realGenBuffers = std::exchange(__glewGenBuffers, GenBuffers);
    realDeleteBuffers = std::exchange(__glewDeleteBuffers, DeleteBuffers);
    realCreateProgram = std::exchange(__glewCreateProgram, CreateProgram);
    realDeleteProgram = std::exchange(__glewDeleteProgram, DeleteProgram);
    realCreateShader = std::exchange(__glewCreateShader, CreateShader);
    realDeleteShader = std::exchange(__glewDeleteShader, DeleteShader);
    realGenVertexArrays = std::exchange(__glewGenVertexArrays, GenVertexArrays);
    realDeleteVertexArrays = std::exchange(__glewDeleteVertexArrays, DeleteVertexArrays);
    realFenceSync = std::exchange(__glewFenceSync, FenceSync);
    realDeleteSync = std::exchange(__glewDeleteSync, DeleteSync);
}

GlObjectCounter::~GlObjectCounter() {
    __glewGenFramebuffers = realGenFramebuffers;
    __glewDeleteFramebuffers = realDeleteFramebuffers;
    __glewGenBuffers = realGenBuffers;
    __glewDeleteBuffers = realDeleteBuffers;
    __glewCreateProgram = realCreateProgram;
    __glewDeleteProgram = realDeleteProgram;
    __glewCreateShader = realCreateShader;
    __glewDeleteShader = realDeleteShader;
    __glewGenVertexArrays = realGenVertexArrays;
    __glewDeleteVertexArrays = realDeleteVertexArrays;
    __glewFenceSync = realFenceSync;
    __glewDeleteSync = realDeleteSync;
}

const GlObjectCounts& GlObjectCounter::Created() const {
    return created;
}
const GlObjectCounts& GlObjectCounter::Deleted() const {
    return deleted;
}
