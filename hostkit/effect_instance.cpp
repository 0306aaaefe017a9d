/*
 * Ties one plugin instance to the lifetime of a C++ object: the constructor obtains a handle, the
 * other calls pass it back to the module, and the destructor gives it up. The module is held by
 * reference and must outlive the instance. The stored viewport is the last size the effect
 * accepted, which ResizeTo compares against.
 */
#include "hostkit/effect_instance.h"

namespace hostkit {

EffectInstance::EffectInstance(const EffectModule& module_, int width, int height)
    : module(module_) {
    viewport = {0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    const ffgl::Mixed answer = module.Call(ffgl::kInstantiateGL, &viewport);
    if (FailedPointer(answer)) {
        // Throwing from the constructor means the destructor never runs, so no deinstantiate call
        // is made for a handle that was not obtained.
        throw HostError("the effect " + module.Identity().name + " failed to instantiate at " +
                        std::to_string(width) + "x" + std::to_string(height));
    }
    handle = answer.PointerValue;
}

EffectInstance::~EffectInstance() {
    if (connected) {
        module.Call(ffgl::kDisconnect, nullptr, handle);
    }
    module.Call(ffgl::kDeinstantiateGL, nullptr, handle);
}

bool EffectInstance::SetValue(uint32_t index, float value) {
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = index;
    // The float travels as its bit pattern in an integer field: 0.5 goes as 0x3F000000, where a
    // plain conversion would give 0.
    record.NewParameterValue = ffgl::ValueMixed(ffgl::BitsFromFloat(value));
    return !Failed(module.Call(ffgl::kSetParameter, &record, handle));
}

bool EffectInstance::SetText(uint32_t index, const std::string& text) {
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = index;
    record.NewParameterValue = ffgl::PointerMixed(text.c_str()); // copied by the effect
    return !Failed(module.Call(ffgl::kSetParameter, &record, handle));
}

void EffectInstance::SetHostInfo(const char* name, const char* version) {
    const ffgl::HostInfo info{name, version};
    module.Call(ffgl::kSetHostInfo, &info, handle);
}

void EffectInstance::SetTime(double seconds) {
    module.Call(ffgl::kSetTime, &seconds, handle);
}

void EffectInstance::SetBeat(float bpm, float barPhase) {
    const ffgl::BeatInfo beat{bpm, barPhase};
    module.Call(ffgl::kSetBeatInfo, &beat, handle);
}

void EffectInstance::Connect() {
    // Repeated calls do nothing, which keeps the single disconnect in the destructor matched to
    // one connect.
    if (!connected) {
        module.Call(ffgl::kConnect, nullptr, handle); // meaning unspecified: answer ignored
        connected = true;
    }
}

bool EffectInstance::ResizeTo(int width, int height) {
    if (viewport.width == static_cast<uint32_t>(width) &&
        viewport.height == static_cast<uint32_t>(height)) {
        return true;
    }
    const ffgl::Viewport resized{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    // The viewport changes only after the effect agrees, so a refused size is requested again on
    // the next call.
    if (Failed(module.Call(ffgl::kResize, &resized, handle))) {
        return false;
    }
    viewport = resized;
    return true;
}

uint32_t EffectInstance::Process(const ffgl::TextureInfo& input, const HostFramebuffer& target,
                                 FrameCheck check) {
    // The frame record points to the array, which points to this copy, and the lambda uses them by
    // reference; all must stay alive until RunHostFrame returns.
    ffgl::TextureInfo texture = input;
    ffgl::TextureInfo* inputs[1] = {&texture};
    ffgl::ProcessOpenGLStruct frame{1, inputs, target.Name()};
    return RunHostFrame(
        target.Name(), target.Width(), target.Height(),
        [&] { return module.Call(ffgl::kProcessOpenGL, &frame, handle).UIntValue; }, check);
}

} // namespace hostkit
