#pragma once

// The effect as both of qv-render's modes host it. LoadedEffect is the module loaded and
// described, refused when it needs more inputs than the one qv-render feeds it. EffectDrawer
// is one instance and the frame call as an FFGL host makes it: the viewport of the target,
// the host time and beat, then process into the host framebuffer, with the GL state check when
// asked. Every failure becomes one RenderError that names the frame.

#include "host/ffgl_abi.h"
#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/effect_module.h"
#include "hostkit/host_framebuffer.h"

#include <string>

namespace qvrender {

class LoadedEffect {
  public:
    explicit LoadedEffect(const std::string& modulePath); // throws HostError, RenderError

    const hostkit::EffectModule& Module() const { return module; }
    const hostkit::EffectDescription& Description() const { return description; }

  private:
    hostkit::EffectModule module;
    hostkit::EffectDescription description;
};

class EffectDrawer {
  public:
    // Needs the host context current, as every call does.
    EffectDrawer(const LoadedEffect& effect, int width, int height, bool checkGlState);

    void SetValue(const hostkit::ParameterDescription& parameter, float value);
    void SetText(const hostkit::ParameterDescription& parameter, const std::string& text);
    void Connect() { instance.Connect(); }

    // Draws `input` into `target`, at the target's size, `seconds` into the host's time.
    // `frameLabel` names the frame in an error ("frame 12 (0.400 s)").
    void Draw(const ffgl::TextureInfo& input, const hostkit::HostFramebuffer& target,
              double seconds, const std::string& frameLabel);

  private:
    const LoadedEffect& effect;
    hostkit::EffectInstance instance;
    bool checkGlState;
};

// "frame N (T s)", counting frames from 1 as a user does.
std::string FrameLabel(int64_t number, double time);

} // namespace qvrender
