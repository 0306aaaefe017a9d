#pragma once

// Counts the GL objects made and freed while it is installed, by everyone in the process:
// the plugin module included, since it calls GL through the same loader tables. Objects
// counted: framebuffers (every render target's texture comes with one), buffers, programs,
// shaders, vertex arrays and sync objects. One counter at a time.

#include <cstdint>
#include <string>

struct GlObjectCounts {
    int64_t framebuffers = 0;
    int64_t buffers = 0;
    int64_t programs = 0;
    int64_t shaders = 0;
    int64_t vertexArrays = 0;
    int64_t syncs = 0;

    // Objects other than fences: those a steady-state frame must neither make nor free.
    int64_t NonSyncTotal() const {
        return framebuffers + buffers + programs + shaders + vertexArrays;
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
