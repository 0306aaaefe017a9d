// The plugin module carries a GLEW of its own, linked in, whose table of entry points the
// tests cannot reach: the GL object counter and GlFaults stand in for entry points by
// swapping the shared GLEW's table, which this binary's own code calls through. The module's
// GLEW asks glXGetProcAddressARB for every entry point it loads; a test binary exports its
// symbols, so it answers that call itself. For the entry points the counter and the faults
// stand in for, the answer is a forwarder that calls through the shared GLEW's table: the
// module's calls then meet whatever stands in there, as this binary's own calls do. The
// shared GLEW itself gets the GL library's own entry points, or its table would point at
// the forwarders and they at themselves.

#include "tests/support/module_glew.h"

#include "host/gl_headers.h"

#include <cstring>
#include <dlfcn.h>

namespace {

using ProcAddress = void (*)();
using GetProcAddress = ProcAddress (*)(const GLubyte*);

GetProcAddress GlLibraryGetProcAddress() {
    static const auto real =
        reinterpret_cast<GetProcAddress>(dlsym(RTLD_NEXT, "glXGetProcAddressARB"));
    return real;
}

// Whether the code at `address` belongs to the shared GLEW library.
bool InSharedGlew(const void* address) {
    Dl_info info{};
    return dladdr(address, &info) != 0 && info.dli_fname != nullptr &&
           std::strstr(info.dli_fname, "libGLEW.so") != nullptr;
}

// One forwarder per entry point: calls the shared table's entry as this binary's code would
// (the GL library's own entry point while the shared GLEW has not loaded it).
#define QV_FORWARDER(Name, Return, Params, Args)                                                   \
    Return GLAPIENTRY Forward##Name Params {                                                       \
        auto entry = __glew##Name;                                                                 \
        if (entry == nullptr) {                                                                    \
            entry = reinterpret_cast<decltype(entry)>(                                             \
                GlLibraryGetProcAddress()(reinterpret_cast<const GLubyte*>("gl" #Name)));          \
        }                                                                                          \
        return entry Args;                                                                         \
    }

QV_FORWARDER(GenFramebuffers, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteFramebuffers, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(GenRenderbuffers, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteRenderbuffers, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(GenBuffers, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteBuffers, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(GenVertexArrays, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteVertexArrays, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(GenQueries, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteQueries, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(GenSamplers, void, (GLsizei n, GLuint* names), (n, names))
QV_FORWARDER(DeleteSamplers, void, (GLsizei n, const GLuint* names), (n, names))
QV_FORWARDER(CreateProgram, GLuint, (), ())
QV_FORWARDER(DeleteProgram, void, (GLuint name), (name))
QV_FORWARDER(CreateShader, GLuint, (GLenum stage), (stage))
QV_FORWARDER(DeleteShader, void, (GLuint name), (name))
QV_FORWARDER(FenceSync, GLsync, (GLenum condition, GLbitfield flags), (condition, flags))
QV_FORWARDER(DeleteSync, void, (GLsync sync), (sync))
QV_FORWARDER(CheckFramebufferStatus, GLenum, (GLenum target), (target))
QV_FORWARDER(GetShaderiv, void, (GLuint shader, GLenum name, GLint* value), (shader, name, value))
QV_FORWARDER(FramebufferTexture2D, void,
             (GLenum target, GLenum attachment, GLenum textarget, GLuint texture, GLint level),
             (target, attachment, textarget, texture, level))

#undef QV_FORWARDER

struct Forwarded {
    const char* name;
    ProcAddress forwarder;
};

#define QV_FORWARDED(Name)                                                                         \
    { "gl" #Name, reinterpret_cast<ProcAddress>(&Forward##Name) }

const Forwarded kForwarded[] = {
    QV_FORWARDED(GenFramebuffers),
    QV_FORWARDED(DeleteFramebuffers),
    QV_FORWARDED(GenRenderbuffers),
    QV_FORWARDED(DeleteRenderbuffers),
    QV_FORWARDED(GenBuffers),
    QV_FORWARDED(DeleteBuffers),
    QV_FORWARDED(GenVertexArrays),
    QV_FORWARDED(DeleteVertexArrays),
    QV_FORWARDED(GenQueries),
    QV_FORWARDED(DeleteQueries),
    QV_FORWARDED(GenSamplers),
    QV_FORWARDED(DeleteSamplers),
    QV_FORWARDED(CreateProgram),
    QV_FORWARDED(DeleteProgram),
    QV_FORWARDED(CreateShader),
    QV_FORWARDED(DeleteShader),
    QV_FORWARDED(FenceSync),
    QV_FORWARDED(DeleteSync),
    QV_FORWARDED(CheckFramebufferStatus),
    QV_FORWARDED(GetShaderiv),
    QV_FORWARDED(FramebufferTexture2D),
};

#undef QV_FORWARDED

} // namespace

extern "C" ProcAddress glXGetProcAddressARB(const GLubyte* name) {
    const GetProcAddress real = GlLibraryGetProcAddress();
    if (name != nullptr && !InSharedGlew(__builtin_return_address(0))) {
        for (const Forwarded& entry : kForwarded) {
            if (std::strcmp(reinterpret_cast<const char*>(name), entry.name) == 0) {
                return entry.forwarder;
            }
        }
    }
    return real != nullptr ? real(name) : nullptr;
}

void RouteModuleGlewThroughSharedTable() {}
