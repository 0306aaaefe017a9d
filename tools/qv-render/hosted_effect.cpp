/*
 * Hosts one effect module and turns its refusals into RenderError. LoadedEffect loads and
 * describes the module, and EffectDrawer makes an instance from it, takes parameter values and
 * then draws frames. Each Draw matches the instance to the target's size, hands over time and
 * beat, and only then has the effect process, so the effect sees the state of the frame it is
 * about to draw. The drawer keeps a reference to the LoadedEffect, which must therefore outlive
 * it.
 */
#include "tools/qv-render/hosted_effect.h"

#include "hostkit/host_frame.h"
#include "tools/qv-render/render_error.h"

#include <cmath>
#include <cstdio>

namespace qvrender {
namespace {

// Two beats a second, so a bar of four beats lasts 2 s.
constexpr float kBeatsPerMinute = 120.0f;

// What the effect logs goes to standard error under qv-render's name.
void PrintEffectLog(const char* message) {
    if (message != nullptr) {
        std::fprintf(stderr, "qv-render: effect says: %s\n", message);
    }
}

} // namespace

// The module is initialised before the description because DescribeEffect reads from it. An effect
// that needs no input or one input passes; a minimum of two or more is refused here, before an
// instance exists.
LoadedEffect::LoadedEffect(const std::string& modulePath)
    : module(modulePath, &PrintEffectLog), description(hostkit::DescribeEffect(module)) {
    if (description.minimumInputs > 1) {
        throw RenderError("the effect " + description.identity.name + " needs " +
                          std::to_string(description.minimumInputs) +
                          " input clips; qv-render feeds it one");
    }
}

EffectDrawer::EffectDrawer(const LoadedEffect& effect_, int width, int height, bool checkGlState_)
    : effect(effect_), instance(effect_.Module(), width, height), checkGlState(checkGlState_) {
    instance.SetHostInfo("qv-render", "1.0");
}

void EffectDrawer::SetValue(const hostkit::ParameterDescription& parameter, float value) {
    if (!instance.SetValue(parameter.index, value)) {
        throw RenderError("the effect refused " + parameter.name + " = " + std::to_string(value));
    }
}

void EffectDrawer::SetText(const hostkit::ParameterDescription& parameter,
                           const std::string& text) {
    if (!instance.SetText(parameter.index, text)) {
        throw RenderError("the effect refused " + parameter.name + " = \"" + text + "\"");
    }
}

void EffectDrawer::Draw(const ffgl::TextureInfo& input, const hostkit::HostFramebuffer& target,
                        double seconds, const std::string& frameLabel) {
    if (!instance.ResizeTo(target.Width(), target.Height())) {
        throw RenderError("the effect failed to resize to " + std::to_string(target.Width()) + "x" +
                          std::to_string(target.Height()));
    }
    // Time goes only to an effect whose description asks for it, while the beat below goes to each
    // one.
    if (effect.Description().wantsTime) {
        instance.SetTime(seconds);
    }
    // The effect gets its position within the bar, from 0 up to 1: at 3 s, 3 * 120 / 60 / 4 is 1.5
    // bars, which gives 0.5. The whole bars come off in double, so a long run does not coarsen the
    // fraction.
    const double bars = seconds * kBeatsPerMinute / 60.0 / 4.0;
    instance.SetBeat(kBeatsPerMinute, static_cast<float>(bars - std::floor(bars)));
    uint32_t answer = ffgl::kFail;
    try {
        answer = instance.Process(input, target,
                                  checkGlState ? hostkit::FrameCheck::kStateAndErrors
                                               : hostkit::FrameCheck::kNone);
    } catch (const hostkit::GlStateError& error) {
        throw RenderError("the effect left GL state changed after " + frameLabel + ": " +
                          hostkit::GlStateError::Join(error.Changes()));
    }
    if (answer == ffgl::kFail) {
        throw RenderError("the effect failed to render " + frameLabel);
    }
}

std::string FrameLabel(int64_t number, double time) {
    // The caller's number counts from 0: number 11 at 0.4 s reads "frame 12 (0.400 s)".
    char text[64];
    std::snprintf(text, sizeof text, "frame %lld (%.3f s)", static_cast<long long>(number + 1),
                  time);
    return text;
}

} // namespace qvrender
