// Counting through the shared GLEW's table, which the dlopened plugin's own GLEW is routed
// through (module_glew_linux.cpp), and through the GL library's texture entry points, which
// this binary serves in their place.

#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_object_counting.h"
#include "tests/support/module_glew.h"

#include <dlfcn.h>
#include <utility>

using namespace glcounting;

namespace {

// Puts a pair's stand-ins into GLEW's table entries, or the real entry points back.
template <typename Pair> void SwapPair(GenNames& gen, DeleteNames& free, bool install) {
    if (install) {
        Pair::realGen = std::exchange(gen, &Pair::Generate);
        Pair::realDelete = std::exchange(free, &Pair::Free);
    } else {
        gen = Pair::realGen;
        free = Pair::realDelete;
    }
}

void SwapAll(bool install) {
    using S = CountedSingles;
    SwapPair<Framebuffers>(__glewGenFramebuffers, __glewDeleteFramebuffers, install);
    SwapPair<Renderbuffers>(__glewGenRenderbuffers, __glewDeleteRenderbuffers, install);
    SwapPair<Buffers>(__glewGenBuffers, __glewDeleteBuffers, install);
    SwapPair<VertexArrays>(__glewGenVertexArrays, __glewDeleteVertexArrays, install);
    SwapPair<Queries>(__glewGenQueries, __glewDeleteQueries, install);
    SwapPair<Samplers>(__glewGenSamplers, __glewDeleteSamplers, install);
    const auto swap = [install](auto& entry, auto& real, auto standIn) {
        if (install) {
            real = std::exchange(entry, standIn);
        } else {
            entry = real;
        }
    };
    swap(__glewCreateProgram, S::realCreateProgram, &S::CreateProgram);
    swap(__glewDeleteProgram, S::realDeleteProgram, &S::DeleteProgram);
    swap(__glewCreateShader, S::realCreateShader, &S::CreateShader);
    swap(__glewDeleteShader, S::realDeleteShader, &S::DeleteShader);
    swap(__glewFenceSync, S::realFenceSync, &S::FenceSync);
    swap(__glewDeleteSync, S::realDeleteSync, &S::DeleteSync);
}

template <typename Function> Function GlLibraryFunction(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

} // namespace

// The GL library's texture entry points, served from here so that they can be counted.
extern "C" {

void glGenTextures(GLsizei n, GLuint* names) {
    static const GenNames real = GlLibraryFunction<GenNames>("glGenTextures");
    Textures::realGen = real;
    Textures::Generate(n, names);
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
    static const DeleteNames real = GlLibraryFunction<DeleteNames>("glDeleteTextures");
    Textures::realDelete = real;
    Textures::Free(n, names);
}

} // extern "C"

void glcounting::InstallCountingEntryPoints() {
    RouteModuleGlewThroughSharedTable();
    SwapAll(true);
}

void glcounting::RemoveCountingEntryPoints() {
    SwapAll(false);
}

void InterceptModuleGlCalls(const hostkit::EffectModule&) {}
