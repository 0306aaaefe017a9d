#include "tests/support/gl_object_counter.h"

#include "host/gl_headers.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <sstream>
#include <utility>

namespace {

bool counting = false;
GlObjectCounts created;
GlObjectCounts deleted;

// Deleting name 0 (or a null sync) frees nothing.
int64_t Live(GLsizei n, const GLuint* names) {
    int64_t count = 0;
    for (GLsizei i = 0; i < n; ++i) {
        count += names[i] != 0 ? 1 : 0;
    }
    return count;
}

// A counting replacement for one pair of GLEW's Gen/Delete entry points.
template <typename Gen, typename Delete, Gen* table, Delete* deleteTable,
          int64_t GlObjectCounts::*field>
struct CountedPair {
    static inline Gen realGen = nullptr;
    static inline Delete realDelete = nullptr;

    static void GLAPIENTRY Generate(GLsizei n, GLuint* names) {
        created.*field += n;
        realGen(n, names);
    }
    static void GLAPIENTRY Free(GLsizei n, const GLuint* names) {
        deleted.*field += Live(n, names);
        realDelete(n, names);
    }
    static void Install() {
        realGen = std::exchange(*table, &Generate);
        realDelete = std::exchange(*deleteTable, &Free);
    }
    static void Remove() {
        *table = realGen;
        *deleteTable = realDelete;
    }
};

using Framebuffers =
    CountedPair<PFNGLGENFRAMEBUFFERSPROC, PFNGLDELETEFRAMEBUFFERSPROC, &__glewGenFramebuffers,
                &__glewDeleteFramebuffers, &GlObjectCounts::framebuffers>;
using Renderbuffers =
    CountedPair<PFNGLGENRENDERBUFFERSPROC, PFNGLDELETERENDERBUFFERSPROC, &__glewGenRenderbuffers,
                &__glewDeleteRenderbuffers, &GlObjectCounts::renderbuffers>;
using Buffers = CountedPair<PFNGLGENBUFFERSPROC, PFNGLDELETEBUFFERSPROC, &__glewGenBuffers,
                            &__glewDeleteBuffers, &GlObjectCounts::buffers>;
using VertexArrays =
    CountedPair<PFNGLGENVERTEXARRAYSPROC, PFNGLDELETEVERTEXARRAYSPROC, &__glewGenVertexArrays,
                &__glewDeleteVertexArrays, &GlObjectCounts::vertexArrays>;
using Queries = CountedPair<PFNGLGENQUERIESPROC, PFNGLDELETEQUERIESPROC, &__glewGenQueries,
                            &__glewDeleteQueries, &GlObjectCounts::queries>;
using Samplers = CountedPair<PFNGLGENSAMPLERSPROC, PFNGLDELETESAMPLERSPROC, &__glewGenSamplers,
                             &__glewDeleteSamplers, &GlObjectCounts::samplers>;

PFNGLCREATEPROGRAMPROC realCreateProgram;
PFNGLDELETEPROGRAMPROC realDeleteProgram;
PFNGLCREATESHADERPROC realCreateShader;
PFNGLDELETESHADERPROC realDeleteShader;
PFNGLFENCESYNCPROC realFenceSync;
PFNGLDELETESYNCPROC realDeleteSync;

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
GLsync GLAPIENTRY FenceSync(GLenum condition, GLbitfield flags) {
    ++created.syncs;
    return realFenceSync(condition, flags);
}
void GLAPIENTRY DeleteSync(GLsync sync) {
    deleted.syncs += sync != nullptr ? 1 : 0;
    realDeleteSync(sync);
}

template <typename Function> Function GlLibraryFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The GL library's texture entry points, served from here so that they can be counted.
extern "C" {

void glGenTextures(GLsizei n, GLuint* names) {
    static const auto real = GlLibraryFunction<void (*)(GLsizei, GLuint*)>("glGenTextures");
    if (counting) {
        created.textures += n;
    }
    real(n, names);
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
    static const auto real =
        GlLibraryFunction<void (*)(GLsizei, const GLuint*)>("glDeleteTextures");
    if (counting) {
        deleted.textures += Live(n, names);
    }
    real(n, names);
}

} // extern "C"

std::string GlObjectCounts::Describe() const {
    std::ostringstream out;
    out << framebuffers << " framebuffers, " << textures << " textures, " << renderbuffers
        << " renderbuffers, " << buffers << " buffers, " << programs << " programs, " << shaders
        << " shaders, " << vertexArrays << " vertex arrays, " << queries << " queries, " << samplers
        << " samplers, " << syncs << " syncs";
    return out.str();
}

GlObjectCounter::GlObjectCounter() {
    // A second counter would take the first one's entry points for the GL's own and call
    // itself for ever.
    if (counting) {
        std::fprintf(stderr, "GlObjectCounter: only one may count at a time\n");
        std::abort();
    }
    created = {};
    deleted = {};
    Framebuffers::Install();
    Renderbuffers::Install();
    Buffers::Install();
    VertexArrays::Install();
    Queries::Install();
    Samplers::Install();
    realCreateProgram = std::exchange(__glewCreateProgram, CreateProgram);
    realDeleteProgram = std::exchange(__glewDeleteProgram, DeleteProgram);
    realCreateShader = std::exchange(__glewCreateShader, CreateShader);
    realDeleteShader = std::exchange(__glewDeleteShader, DeleteShader);
    realFenceSync = std::exchange(__glewFenceSync, FenceSync);
    realDeleteSync = std::exchange(__glewDeleteSync, DeleteSync);
    counting = true;
}

GlObjectCounter::~GlObjectCounter() {
    counting = false;
    Framebuffers::Remove();
    Renderbuffers::Remove();
    Buffers::Remove();
    VertexArrays::Remove();
    Queries::Remove();
    Samplers::Remove();
    __glewCreateProgram = realCreateProgram;
    __glewDeleteProgram = realDeleteProgram;
    __glewCreateShader = realCreateShader;
    __glewDeleteShader = realDeleteShader;
    __glewFenceSync = realFenceSync;
    __glewDeleteSync = realDeleteSync;
}

const GlObjectCounts& GlObjectCounter::Created() const {
    return created;
}
const GlObjectCounts& GlObjectCounter::Deleted() const {
    return deleted;
}
