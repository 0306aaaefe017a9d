#pragma once

// One instance of an effect, alive from code 18 (instantiate with the output viewport) to
// code 19. Every call needs the host's GL context current.

#include "host/ffgl_abi.h"
#include "tools/qv-render/effect_description.h"

#include <GL/glew.h>

#include <string>

namespace qvrender {

class EffectInstance {
  public:
    EffectInstance(const EffectModule& module, int width, int height); // throws RenderError
    ~EffectInstance();
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    void SetHostInfo(const char* name, const char* version);
    void SetValue(const ParameterDescription& param, float value);
    void SetText(const ParameterDescription& param, const std::string& text);
    void SetTime(double seconds);
    void SetBeat(float bpm, float barPhase);
    void Connect();
    // Code 23 when the output size differs from the current viewport.
    void ResizeTo(int width, int height);
    // Code 17: draws into hostFramebuffer; false when the effect answers failure.
    bool Process(const ffgl::TextureInfo& input, GLuint hostFramebuffer);

  private:
    const EffectModule& module;
    void* handle = nullptr;
    ffgl::Viewport viewport{};
    bool connected = false;
};

} // namespace qvrender
