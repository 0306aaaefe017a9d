#pragma once

// What the GL object counter's platform halves share: the running counts, the switch, and the
// counting stand-ins for the entry points that make and free objects. Each stand-in counts
// while a counter is installed and calls the real entry point its platform half gave it.

#include "host/gl_headers.h"
#include "tests/support/gl_object_counter.h"

namespace glcounting {

extern bool counting;
extern GlObjectCounts created;
extern GlObjectCounts deleted;

// Deleting name 0 (or a null sync) frees nothing.
inline int64_t Live(GLsizei n, const GLuint* names) {
    int64_t count = 0;
    for (GLsizei i = 0; i < n; ++i) {
        count += names[i] != 0 ? 1 : 0;
    }
    return count;
}

using GenNames = void(GLAPIENTRY*)(GLsizei, GLuint*);
using DeleteNames = void(GLAPIENTRY*)(GLsizei, const GLuint*);

// One Gen/Delete pair, counted into `field`.
template <int64_t GlObjectCounts::*field> struct CountedPair {
    static inline GenNames realGen = nullptr;
    static inline DeleteNames realDelete = nullptr;

    static void GLAPIENTRY Generate(GLsizei n, GLuint* names) {
        created.*field += counting ? n : 0;
        realGen(n, names);
    }
    static void GLAPIENTRY Free(GLsizei n, const GLuint* names) {
        deleted.*field += counting ? Live(n, names) : 0;
        realDelete(n, names);
    }
};

using Textures = CountedPair<&GlObjectCounts::textures>;
using Framebuffers = CountedPair<&GlObjectCounts::framebuffers>;
using Renderbuffers = CountedPair<&GlObjectCounts::renderbuffers>;
using Buffers = CountedPair<&GlObjectCounts::buffers>;
using VertexArrays = CountedPair<&GlObjectCounts::vertexArrays>;
using Queries = CountedPair<&GlObjectCounts::queries>;
using Samplers = CountedPair<&GlObjectCounts::samplers>;

// The entry points that make or free one object at a time.
struct CountedSingles {
    static inline PFNGLCREATEPROGRAMPROC realCreateProgram = nullptr;
    static inline PFNGLDELETEPROGRAMPROC realDeleteProgram = nullptr;
    static inline PFNGLCREATESHADERPROC realCreateShader = nullptr;
    static inline PFNGLDELETESHADERPROC realDeleteShader = nullptr;
    static inline PFNGLFENCESYNCPROC realFenceSync = nullptr;
    static inline PFNGLDELETESYNCPROC realDeleteSync = nullptr;

    static GLuint GLAPIENTRY CreateProgram() {
        created.programs += counting ? 1 : 0;
        return realCreateProgram();
    }
    static void GLAPIENTRY DeleteProgram(GLuint name) {
        deleted.programs += counting && name != 0 ? 1 : 0;
        realDeleteProgram(name);
    }
    static GLuint GLAPIENTRY CreateShader(GLenum stage) {
        created.shaders += counting ? 1 : 0;
        return realCreateShader(stage);
    }
    static void GLAPIENTRY DeleteShader(GLuint name) {
        deleted.shaders += counting && name != 0 ? 1 : 0;
        realDeleteShader(name);
    }
    static GLsync GLAPIENTRY FenceSync(GLenum condition, GLbitfield flags) {
        created.syncs += counting ? 1 : 0;
        return realFenceSync(condition, flags);
    }
    static void GLAPIENTRY DeleteSync(GLsync sync) {
        deleted.syncs += counting && sync != nullptr ? 1 : 0;
        realDeleteSync(sync);
    }
};

// Puts the counting entry points in place of the loader's, and the loader's back.
void InstallCountingEntryPoints();
void RemoveCountingEntryPoints();

} // namespace glcounting
