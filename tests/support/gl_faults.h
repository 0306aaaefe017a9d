#pragma once

// Faults the GL does not produce on demand, injected for one scope: a framebuffer that turns
// out incomplete, or a shader that fails to compile. Like the object counter, it swaps the
// shared GLEW's entry points, through which the plugin module's own GLEW is routed
// (module_glew_linux.cpp), so the module sees the faults too. One at a time.

#include <string>

class GlFaults {
  public:
    GlFaults();  // installs the faulty entry points, with no fault armed
    ~GlFaults(); // puts the loader's own back
    GlFaults(const GlFaults&) = delete;
    GlFaults& operator=(const GlFaults&) = delete;

    // The n-th framebuffer completeness check from now (1 = the next) answers incomplete.
    void FailFramebufferCheck(int n);
    // Every shader whose text contains `marker` reports a failed compile.
    void FailShadersContaining(std::string marker);
    // Every texture attached to a framebuffer from now starts opaque white, not as the
    // software rasteriser hands it out (zeroed): as on a GPU, whose new textures may hold
    // whatever the memory last held.
    void DirtyNewTargets();
};
