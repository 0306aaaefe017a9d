/*
 * Owns one running instance of an FFGL effect, from instantiation to release. Each method packs
 * its arguments into the struct FFGL defines for that call and sends it through the module
 * together with the instance's handle. Instantiating, setting parameters and resizing throw
 * RenderError when the effect fails, while Process reports failure through its result.
 */
#include "tools/qv-render/effect_instance.h"

#include "tools/qv-render/render_error.h"

#include <cstring>

namespace qvrender {

// The module is kept by reference and has to outlive the instance. If this throws, the destructor
// does not run, so no release is attempted for a handle that was never obtained.
EffectInstance::EffectInstance(const EffectModule& module_, int width, int height)
    : module(module_) {
    viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    const ffgl::Mixed answer = module.Call(ffgl::kInstantiateGL, &viewport);
    if (FailedPointer(answer)) {
        throw RenderError("the effect " + module.Identity().name + " failed to instantiate at " +
                          std::to_string(width) + "x" + std::to_string(height));
    }
    handle = answer.PointerValue;
}

EffectInstance::~EffectInstance() {
    // Disconnecting comes first because it still needs the handle that the next call gives up.
    if (connected) {
        module.Call(ffgl::kDisconnect, nullptr, handle);
    }
    module.Call(ffgl::kDeinstantiateGL, nullptr, handle);
}

void EffectInstance::SetHostInfo(const char* name, const char* version) {
    ffgl::HostInfo info{name, version};
    module.Call(ffgl::kSetHostInfo, &info, handle); // optional for the effect: answer ignored
}

void EffectInstance::SetValue(const ParameterDescription& param, float value) {
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = param.index;
    // The value is a union: on a 64-bit platform the float fills only four of its eight bytes, and
    // clearing the pointer first leaves the rest zero. The effect receives the float's bit
    // pattern, 0x3F800000 for 1.0, not a converted integer.
    record.NewParameterValue.PointerValue = nullptr;
    std::memcpy(&record.NewParameterValue.UIntValue, &value, sizeof value); // float bits
    if (Failed(module.Call(ffgl::kSetParameter, &record, handle))) {
        throw RenderError("the effect refused " + param.name + " = " + std::to_string(value));
    }
}

void EffectInstance::SetText(const ParameterDescription& param, const std::string& text) {
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = param.index;
    record.NewParameterValue.PointerValue = const_cast<char*>(text.c_str()); // copied by the effect
    if (Failed(module.Call(ffgl::kSetParameter, &record, handle))) {
        throw RenderError("the effect refused " + param.name + " = \"" + text + "\"");
    }
}

void EffectInstance::SetTime(double seconds) {
    module.Call(ffgl::kSetTime, &seconds, handle);
}

void EffectInstance::SetBeat(float bpm, float barPhase) {
    ffgl::BeatInfo beat{bpm, barPhase};
    module.Call(ffgl::kSetBeatInfo, &beat, handle);
}

// Repeated calls do nothing, so the effect is connected once and the destructor disconnects it
// once.
void EffectInstance::Connect() {
    if (!connected) {
        module.Call(ffgl::kConnect, nullptr, handle); // meaning unspecified: answer ignored
        connected = true;
    }
}

void EffectInstance::ResizeTo(int width, int height) {
    if (viewport.width == static_cast<uint32_t>(width) &&
        viewport.height == static_cast<uint32_t>(height)) {
        return;
    }
    ffgl::Viewport resized{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    if (Failed(module.Call(ffgl::kResize, &resized, handle))) {
        throw RenderError("the effect failed to resize to " + std::to_string(width) + "x" +
                          std::to_string(height));
    }
    // Stored only after the effect has accepted the size, so a failed resize can be tried again
    // instead of being skipped as unchanged.
    viewport = resized;
}

// The input is copied because the FFGL struct takes pointers to non-const textures. The host's
// framebuffer is passed along so that the effect can bind it again after drawing into its own.
bool EffectInstance::Process(const ffgl::TextureInfo& input, GLuint hostFramebuffer) {
    ffgl::TextureInfo texture = input;
    ffgl::TextureInfo* inputs[1] = {&texture};
    ffgl::ProcessOpenGLStruct frame{};
    frame.numInputTextures = 1;
    frame.inputTextures = inputs;
    frame.HostFBO = hostFramebuffer;
    return !Failed(module.Call(ffgl::kProcessOpenGL, &frame, handle));
}

} // namespace qvrender
