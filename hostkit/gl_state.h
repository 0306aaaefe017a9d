#pragma once

// The GL state an FFGL host hands an effect for a frame and expects back unchanged, and the
// checker that proves it was left alone.
//
// The entry state is the one the FFGL interface promises: the host framebuffer bound for
// drawing and reading, the viewport of the output, no program, unit 0 active, nothing bound
// on any texture target of any unit, no sampler, buffer or vertex array bound, and the
// default fill, cull, blend, depth, stencil and colour-mask settings.
//
// A snapshot reads back, in a fixed order: both framebuffer bindings, the viewport, the
// program, the active unit, every unit's binding on each texture target an OpenGL 4.1 core
// effect can use and its sampler, the vertex array, the array, element, pixel, uniform,
// indirect and transform-feedback buffers, pack and unpack alignment, row length and skips,
// the blend, depth, stencil, scissor and cull switches, blend functions and equations, depth
// function and writes, colour mask, clear colour, polygon mode and front face. Reading it
// changes nothing.

#include "host/gl_headers.h"

#include <string>
#include <vector>

namespace hostkit {

class GlStateSnapshot {
  public:
    // One value read back; what it is follows from its position.
    struct Entry {
        const char* what;
        int unit; // texture unit for per-unit entries, else -1
        enum class Format { kInteger, kEnum, kFloat } format;
        double value;
    };

    static GlStateSnapshot Capture();

    // One "what is X, expected Y" line for each entry that differs from `expected`.
    std::vector<std::string> ChangesFrom(const GlStateSnapshot& expected) const;
    const std::vector<Entry>& Entries() const { return entries; }
    // The entry of that name (with its unit, for per-unit entries), or null.
    const Entry* Find(const std::string& what, int unit = -1) const;

  private:
    std::vector<Entry> entries;
};

// Puts the context into the entry state for a frame drawn into `framebuffer` at width x
// height. The clear colour is the host's own and is left as it is.
void EnterHostState(GLuint framebuffer, int width, int height);

} // namespace hostkit
