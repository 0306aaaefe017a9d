#pragma once

// A VJ host around the plugin module, for tests and benchmarks: the host kit's surface (an
// input texture that may be larger than the picture, a host framebuffer) and one instance
// driven through plugMain alone, with time and beat before every frame. Every frame is
// checked: a frame that leaves the host's GL state changed, or a GL error behind, throws
// and so fails the test, naming what changed.

#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/host_surface.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class HostHarness : public hostkit::HostSurface {
  public:
    using hostkit::HostSurface::HostSurface;
    ~HostHarness();

    // Code 18 at the output size; false when the plugin refuses.
    bool Instantiate();
    // Code 19; harmless without an instance.
    void Deinstantiate();
    void* Instance() const;

    // Code 8 by parameter name: the plugin's answer, or failure for an unknown name.
    uint32_t SetParam(const std::string& name, float value);
    // One frame at the given host time, checked; returns plugMain's answer.
    uint32_t Frame(double seconds, float barPhase = 0.0f,
                   hostkit::FrameCheck check = hostkit::FrameCheck::kStateAndErrors);

  private:
    std::unique_ptr<hostkit::EffectInstance> instance;
    hostkit::EffectDescription description;
};

// With QV_TEST_IMAGES naming a folder, writes what the surface shows there as NAME.png, to
// look at; otherwise, and on Windows, does nothing.
void KeepImage(const hostkit::HostSurface& surface, const std::string& name);
