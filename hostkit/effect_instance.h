#pragma once

// One instance of an effect module, alive from code 18 (instantiate with the output
// viewport) to code 19, driven through plugMain as a host drives it. Every call needs the
// host's GL context current.

#include "hostkit/effect_module.h"
#include "hostkit/host_frame.h"
#include "hostkit/host_framebuffer.h"

#include <string>

namespace hostkit {

class EffectInstance {
  public:
    // Throws HostError when the effect refuses to instantiate.
    EffectInstance(const EffectModule& module, int width, int height);
    ~EffectInstance(); // code 22 when connected, then code 19
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    void* Handle() const { return handle; }

    // Code 8 with a float value, or a text; false when the effect refuses.
    bool SetValue(uint32_t index, float value);
    bool SetText(uint32_t index, const std::string& text);
    // Optional for an effect: their answers are not looked at.
    void SetHostInfo(const char* name, const char* version);
    void SetTime(double seconds);
    void SetBeat(float bpm, float barPhase);
    void Connect();
    // Code 23 when the size differs from the current viewport; false when the effect refuses.
    bool ResizeTo(int width, int height);

    // Code 17 with one input, drawn into `target`, run and checked by RunHostFrame. Returns
    // the effect's answer; throws GlStateError when the check fails.
    uint32_t Process(const ffgl::TextureInfo& input, const HostFramebuffer& target,
                     FrameCheck check = FrameCheck::kStateAndErrors);

  private:
    const EffectModule& module;
    void* handle = nullptr;
    ffgl::Viewport viewport{};
    bool connected = false;
};

} // namespace hostkit
