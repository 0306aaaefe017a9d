// The plugin's two exported entry points. plugMain answers the host's FFGL 2.x calls:
// describing calls from a prototype instance built without GL, everything on values,
// frames and time from the instance the host names.

#include "host/ffgl_abi.h"
#include "host/plugin_factory.h"
#include "host/plugin_identity.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

using ffgl::Mixed;

// Built on demand by Prototype() and dropped by kDeinitialise. Name pointers handed out by
// Describe point into its strings, so they die with it.
std::unique_ptr<CFFGLPlugin> prototype;
ffgl::LogCallback hostLog = nullptr; // stored for the host's sake; diagnostics never use it
// Shared by all instances: each display query overwrites the previous answer.
char displayBuffer[16];              // code 7's answer; hosts copy it at once

using ffgl::BitsFromFloat;
using ffgl::FloatFromBits;

// Float answers pass through BitsFromFloat first, so 1.0 travels as the bit pattern 0x3F800000 and
// not as the integer 1.
Mixed Result(uint32_t value) {
    return ffgl::ValueMixed(value);
}

Mixed Pointer(const void* pointer) {
    return ffgl::PointerMixed(pointer);
}

Mixed Fail() {
    return Result(ffgl::kFail);
}

// If CreatePluginInstance throws, the pointer stays empty and the next call tries again.
CFFGLPlugin& Prototype() {
    if (!prototype) {
        prototype = CreatePluginInstance();
    }
    return *prototype;
}

// Element and visibility queries use the given instance, else the prototype.
CFFGLPlugin& InstanceOrPrototype(void* instance) {
    // The cast back from void* is valid only because Instantiate hands out a CFFGLPlugin*. Handing
    // out a pointer to a derived type instead could shift the address.
    return instance != nullptr ? *static_cast<CFFGLPlugin*>(instance) : Prototype();
}

// Null for an index past the end, which each caller turns into a failure or a null pointer.
ffglqs::Param* ParamAt(const CFFGLPlugin& plugin, Mixed input) {
    return plugin.GetParam(input.UIntValue);
}

// Copies at most maxToWrite characters, without a terminator, as hosts expect.
Mixed WriteString(const ffgl::GetStringStruct* query, const std::string& text) {
    // Text longer than the host's buffer is cut: "Speed" with maxToWrite 3 writes "Spe" and still
    // succeeds. When nothing is to be copied the address is not looked at, so a null one passes.
    const size_t count = std::min<size_t>(text.size(), query->maxToWrite);
    if (count > 0) {
        if (query->address == nullptr) {
            return Fail();
        }
        std::memcpy(query->address, text.data(), count);
    }
    return Result(ffgl::kSuccess);
}

Mixed FormatDisplayValue(float value) {
    // "%f" of a large value runs far past 16 characters: snprintf cuts it safely, and the
    // buffer is zero-padded and unterminated when full, as FFGL hosts read it.
    char text[17];
    // At most 16 characters plus snprintf's terminator fit. 0.5 gives "0.500000"; 1e10 needs 18
    // characters and is cut to "10000000000.0000".
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    // Clearing first removes the tail of a longer earlier answer, which would otherwise show after
    // a shorter one.
    std::memset(displayBuffer, 0, sizeof displayBuffer);
    std::memcpy(displayBuffer, text, std::min(std::strlen(text), sizeof displayBuffer));
    return Pointer(displayBuffer);
}

// Makes an instance and passes its ownership to the host as a raw pointer. Until release() the
// unique_ptr owns it, so both failure paths delete the object.
Mixed Instantiate(Mixed input) {
    const auto* viewport = static_cast<const ffgl::Viewport*>(input.PointerValue);
    if (viewport == nullptr) {
        return Fail();
    }
    // Makes sure the prototype exists even if the host never sent kInitialiseV2.
    Prototype();
    std::unique_ptr<CFFGLPlugin> instance = CreatePluginInstance();
    bool ready = false;
    try {
        ready = instance->InstantiateGL(*viewport);
    } catch (...) {
        // Must run while the object is still whole: DeInitGL is virtual, and a base destructor
        // could no longer reach the effect's version. The rethrow then deletes the instance and
        // plugMain answers failure.
        instance->DeinstantiateGL(); // whatever it made before the throw, with its context
        throw;
    }
    // InstantiateGL has already released any GL objects when it returns false, so only the object
    // itself is left to delete.
    if (!ready) {
        return Fail();
    }
    // From here the host owns the instance, until kDeinstantiateGL deletes it.
    return Pointer(instance.release());
}

// Takes no instance, so a host gets the same names, types, defaults and ranges whether or not it
// passes one. A change made to one instance's parameters does not show here.
Mixed Describe(uint32_t code, Mixed input) {
    CFFGLPlugin& plugin = Prototype();
    switch (code) {
    case ffgl::kGetNumParameters:
        return Result(static_cast<uint32_t>(plugin.GetNumParams()));
    case ffgl::kGetParameterName: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        return Pointer(param != nullptr ? param->GetName().c_str() : nullptr);
    }
    case ffgl::kGetParameterDefault: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        return param != nullptr ? Result(BitsFromFloat(param->GetDefault())) : Fail();
    }
    case ffgl::kGetPluginCaps:
        // Here the input is a capability code, not a parameter index.
        return Result(GetPluginCapability(input.UIntValue));
    case ffgl::kGetParameterType: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        return param != nullptr ? Result(param->GetType()) : Fail();
    }
    // Zero means none for a parameter that exists; a bad index fails instead, so hosts can tell
    // the two apart.
    case ffgl::kGetParameterUsage:
    case ffgl::kGetNumFileParameterExtensions:
    case ffgl::kGetNumElementSeparators:
        return ParamAt(plugin, input) != nullptr ? Result(0) : Fail();
    case ffgl::kGetPluginShortName:
        return Pointer(nullptr);
    case ffgl::kGetRange: {
        auto* query = static_cast<ffgl::GetRangeStruct*>(input.PointerValue);
        const ffglqs::Param* param = query ? plugin.GetParam(query->parameterNumber) : nullptr;
        // Covers a null query as well, since param is null in that case; only after this may query
        // be written to.
        if (param == nullptr) {
            return Fail();
        }
        query->min = param->GetRangeMin();
        query->max = param->GetRangeMax();
        return Result(ffgl::kSuccess);
    }
    case ffgl::kGetFileParameterExtension:
        return Pointer(nullptr);
    case ffgl::kGetSeparatorElementIndex:
        return Fail();
    case ffgl::kGetParamGroup: {
        auto* query = static_cast<ffgl::GetStringStruct*>(input.PointerValue);
        if (query == nullptr || plugin.GetParam(query->parameterNumber) == nullptr) {
            return Fail();
        }
        // The empty text makes WriteString succeed without writing to the host's buffer.
        return WriteString(query, ""); // every group is empty
    }
    default:
        return Fail();
    }
}

// Asks the live instance when there is one, so a display name changed through SetDisplayName
// reaches the host. Element name pointers then belong to that instance and end with it.
Mixed DescribeElements(uint32_t code, Mixed input, void* instanceID) {
    CFFGLPlugin& plugin = InstanceOrPrototype(instanceID);
    switch (code) {
    case ffgl::kGetNumParameterElements: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        // Parameters other than options answer 0 here, which is a success and not a failure.
        return param != nullptr ? Result(static_cast<uint32_t>(param->GetElementCount())) : Fail();
    }
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue: {
        const auto* query = static_cast<const ffgl::ElementQuery*>(input.PointerValue);
        const ffglqs::Param* param = query ? plugin.GetParam(query->ParameterNumber) : nullptr;
        // Null carries through the chain: no query gives no parameter, which gives no name. A
        // non-null name therefore proves that query can be read below.
        const std::string* name = param ? param->GetElementName(query->ElementNumber) : nullptr;
        if (code == ffgl::kGetParameterElementName) {
            return Pointer(name != nullptr ? name->c_str() : nullptr);
        }
        // The value is the index itself, so element 2 answers the bits of 2.0; the name only
        // proves that the element exists.
        return name != nullptr ? Result(BitsFromFloat(static_cast<float>(query->ElementNumber)))
                               : Fail();
    }
    case ffgl::kGetParameterVisibility:
        return ParamAt(plugin, input) != nullptr ? Result(ffgl::kTrue) : Fail();
    case ffgl::kGetParamDisplayName: {
        auto* query = static_cast<ffgl::GetStringStruct*>(input.PointerValue);
        const ffglqs::Param* param = query ? plugin.GetParam(query->parameterNumber) : nullptr;
        return param != nullptr ? WriteString(query, param->GetDisplayName()) : Fail();
    }
    default:
        return Fail();
    }
}

// Dispatch has already refused a null instance, so the reference can be used without a check.
Mixed OnInstance(uint32_t code, Mixed input, CFFGLPlugin& plugin) {
    switch (code) {
    case ffgl::kGetParameterDisplay: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        // Shows the stored value, not the clamped one: a ranged parameter with maximum 1 that was
        // sent 1.5 displays 1.500000 while the shader receives 1.
        return param != nullptr ? FormatDisplayValue(param->GetValue()) : Fail();
    }
    case ffgl::kSetParameter: {
        const auto* set = static_cast<const ffgl::SetParameterStruct*>(input.PointerValue);
        ffglqs::Param* param = set ? plugin.GetParam(set->ParameterNumber) : nullptr;
        if (param == nullptr) {
            return Fail();
        }
        // The host sends the float's bits in an integer field. SetValue is virtual, so an option
        // cleans the value up here: 7 sent to a three-element option stores 0.
        param->SetValue(FloatFromBits(set->NewParameterValue.UIntValue));
        return Result(ffgl::kSuccess);
    }
    case ffgl::kGetParameter: {
        const ffglqs::Param* param = ParamAt(plugin, input);
        // Reads back what was stored, so an option sent 0.9999 answers 1, while a ranged parameter
        // answers an out-of-range value unchanged.
        return param != nullptr ? Result(BitsFromFloat(param->GetValue())) : Fail();
    }
    case ffgl::kGetInputStatus:
        // Only input 0 exists, and it answers 1 whatever the connected flag says.
        return input.UIntValue == 0 ? Result(1) : Fail();
    case ffgl::kProcessOpenGL: {
        const auto* frame = static_cast<const ffgl::ProcessOpenGLStruct*>(input.PointerValue);
        return frame != nullptr ? Result(plugin.ProcessFrame(*frame)) : Fail();
    }
    case ffgl::kDeinstantiateGL:
        // GL objects go first, while the virtual DeInitGL can still reach the effect. After the
        // delete, both the reference and the host's pointer are dead, so nothing may touch plugin
        // below.
        plugin.DeinstantiateGL();
        delete &plugin;
        return Result(ffgl::kSuccess);
    case ffgl::kSetTime: {
        const auto* seconds = static_cast<const double*>(input.PointerValue);
        if (seconds == nullptr) {
            return Fail();
        }
        // Only stores the time; the clock moves on when the next frame calls Advance, so several
        // calls between frames leave just the last one in effect.
        plugin.SetHostTime(*seconds);
        return Result(ffgl::kSuccess);
    }
    case ffgl::kConnect:
    case ffgl::kDisconnect:
        // ProcessFrame also sets this flag, so a host that draws without sending kConnect still
        // counts as connected.
        plugin.SetConnected(code == ffgl::kConnect);
        return Result(ffgl::kSuccess);
    case ffgl::kResize: {
        const auto* viewport = static_cast<const ffgl::Viewport*>(input.PointerValue);
        if (viewport == nullptr) {
            return Fail();
        }
        // Stores the size only; the resolution uniform picks it up when it is next sent.
        plugin.ResizeViewport(*viewport);
        return Result(ffgl::kSuccess);
    }
    case ffgl::kSetParameterElementValue:
        return Fail(); // no buffer parameters
    case ffgl::kSetBeatInfo: {
        const auto* beat = static_cast<const ffgl::BeatInfo*>(input.PointerValue);
        if (beat == nullptr) {
            return Fail();
        }
        // Both values reach the shaders as the bpm and phase uniforms when these are next sent.
        plugin.SetBeatInfo(beat->bpm, beat->barPhase);
        return Result(ffgl::kSuccess);
    }
    case ffgl::kSetHostInfo: {
        const auto* host = static_cast<const ffgl::HostInfo*>(input.PointerValue);
        if (host == nullptr) {
            return Fail();
        }
        // Either string may be null and is then stored as empty; the text is copied, so the host
        // may free its own.
        plugin.SetHostInfo(host->name, host->version);
        return Result(ffgl::kSuccess);
    }
    case ffgl::kSetSampleRate:
        plugin.SetSampleRate(input.UIntValue);
        return Result(ffgl::kSuccess);
    case ffgl::kGetParameterEvents: {
        auto* events = static_cast<ffgl::GetParameterEventsStruct*>(input.PointerValue);
        if (events == nullptr) {
            return Fail();
        }
        events->numEvents = 0; // this plugin never raises an event
        return Result(ffgl::kSuccess);
    }
    default:
        return Fail();
    }
}

// Routes each code by what it needs. A new describing code must be listed both here and in
// Describe or DescribeElements; if it is missing here it falls to the default branch, which
// demands an instance and ends in failure.
Mixed Dispatch(uint32_t code, Mixed input, void* instanceID) {
    switch (code) {
    case ffgl::kGetInfo:
        return Pointer(&GetPluginInfo());
    case ffgl::kGetExtendedInfo:
        return Pointer(&GetPluginExtendedInfo());
    case ffgl::kInitialiseV2:
        Prototype();
        return Result(ffgl::kSuccess);
    case ffgl::kDeinitialise:
        // Live instances are separate objects and stay as they are. A later describing call simply
        // builds a new prototype.
        prototype.reset();
        return Result(ffgl::kSuccess);
    case ffgl::kInstantiateGL:
        return Instantiate(input);

    case ffgl::kGetNumParameters:
    case ffgl::kGetParameterName:
    case ffgl::kGetParameterDefault:
    case ffgl::kGetPluginCaps:
    case ffgl::kGetParameterType:
    case ffgl::kGetParameterUsage:
    case ffgl::kGetPluginShortName:
    case ffgl::kGetRange:
    case ffgl::kGetNumFileParameterExtensions:
    case ffgl::kGetFileParameterExtension:
    case ffgl::kGetNumElementSeparators:
    case ffgl::kGetSeparatorElementIndex:
    case ffgl::kGetParamGroup:
        return Describe(code, input);

    case ffgl::kGetNumParameterElements:
    case ffgl::kGetParameterElementName:
    case ffgl::kGetParameterElementValue:
    case ffgl::kGetParameterVisibility:
    case ffgl::kGetParamDisplayName:
        return DescribeElements(code, input, instanceID);

    case ffgl::kGetThumbnail: {
        // The size is zeroed as well as failing, so a host that reads the struct regardless finds
        // an empty image.
        if (auto* thumbnail = static_cast<ffgl::ThumbnailInfo*>(input.PointerValue)) {
            thumbnail->width = 0;
            thumbnail->height = 0;
        }
        return Fail();
    }
    case ffgl::kEnablePluginCap:
        return Fail();

    default:
        // The one place that checks for a missing instance on behalf of all the codes in
        // OnInstance.
        if (instanceID == nullptr) {
            return Fail();
        }
        return OnInstance(code, input, *static_cast<CFFGLPlugin*>(instanceID));
    }
}

} // namespace

// No exception may unwind into the host: a call that throws (an allocation that fails while
// an instance is made or a frame runs) answers failure, and the instance stays usable.
extern "C" __attribute__((visibility("default"))) Mixed plugMain(uint32_t code, Mixed input,
                                                                 void* instanceID) {
    try {
        return Dispatch(code, input, instanceID);
    } catch (...) {
        // A throw while instantiating has already released its GL objects and deleted the instance
        // by the time it arrives here.
        return Fail();
    }
}

extern "C" __attribute__((visibility("default"))) void SetLogCallback(ffgl::LogCallback callback) {
    hostLog = callback;
}
