#pragma once

// Counts the GL objects made and freed while it is installed, by everyone in the process, the
// plugin module included: framebuffers, textures, renderbuffers, buffers, programs, shaders,
// vertex arrays, queries, samplers and sync objects. One counter at a time.
//
// On Linux most entry points are counted by swapping the shared GLEW's table; the plugin
// module carries a GLEW of its own, which a test binary routes through that table by serving
// the glXGetProcAddressARB its GLEW loads with (module_glew_linux.cpp). Texture names come
// from OpenGL 1.1 entry points that the GL library exports directly, so the counter defines
// glGenTextures and glDeleteTextures itself; a test binary that exports its symbols
// (ENABLE_EXPORTS) then serves both to the dlopened plugin too, and forwards each call to the
// GL library's own.
//
// On Windows the DLL has a GLEW of its own, linked in, and calls opengl32.dll directly: there
// the counter counts the module's objects only, through its import table (opengl32's texture
// entry points, and wglGetProcAddress, through which the module's GLEW finds the rest).
// InterceptModuleGlCalls puts the counting entry points in that table once, before the
// module's first instantiation loads them; they count while a counter is installed.

#include "hostkit/effect_module.h"

#include <cstdint>
#include <string>

struct GlObjectCounts {
    int64_t framebuffers = 0;
    int64_t textures = 0;
    int64_t renderbuffers = 0;
    int64_t buffers = 0;
    int64_t programs = 0;
    int64_t shaders = 0;
    int64_t vertexArrays = 0;
    int64_t queries = 0;
    int64_t samplers = 0;
    int64_t syncs = 0;

    // Objects other than fences: those a steady-state frame must neither make nor free.
    int64_t NonSyncTotal() const {
        return framebuffers + textures + renderbuffers + buffers + programs + shaders +
               vertexArrays + queries + samplers;
    }
    std::string Describe() const;
};

class GlObjectCounter {
  public:
    GlObjectCounter();  // installs the counting entry points
    ~GlObjectCounter(); // puts the loader's own back
    GlObjectCounter(const GlObjectCounter&) = delete;
    GlObjectCounter& operator=(const GlObjectCounter&) = delete;

    const GlObjectCounts& Created() const;
    const GlObjectCounts& Deleted() const;
};

// Windows: routes the module's GL object calls through the counter (see above), once, before
// its first instantiation. Linux: nothing to do.
void InterceptModuleGlCalls(const hostkit::EffectModule& module);
