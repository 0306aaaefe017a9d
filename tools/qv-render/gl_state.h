#pragma once

// The GL state an FFGL host sets up before code 17 and expects to find unchanged after it:
// the host framebuffer bound for drawing and reading, the viewport of the output, no program,
// texture unit 0 active, no texture bound on any unit, no buffer or vertex array bound, and
// the default fill, cull, blend, depth and colour-mask settings.

#include <GL/glew.h>

#include <string>
#include <vector>

namespace qvrender {

struct GlStateEntry {
    std::string what;
    GLint value;
};

using GlStateSnapshot = std::vector<GlStateEntry>;

// Puts the context in the entry state for a frame drawn into `framebuffer` at the given size.
void EnterHostState(GLuint framebuffer, int width, int height);
// Reads back every binding and switch of the entry state.
GlStateSnapshot CaptureGlState();
// "program is 3, expected 0" lines for every entry that differs; empty when none does.
std::vector<std::string> DescribeStateChanges(const GlStateSnapshot& expected,
                                              const GlStateSnapshot& actual);

} // namespace qvrender
