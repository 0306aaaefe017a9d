/*
 * Questions a loaded module through its numeric codes and turns the answers into plain values.
 * DescribeEffect reads the identity, versions and capabilities, then has DescribeParameter read
 * each parameter by index. A parameter's type steers the rest of its reading: how the default is
 * decoded, and whether options or a range are asked for. A refused query leaves the field's preset
 * value or a substitute, so a description is produced even for an effect that answers little.
 */
#include "hostkit/effect_description.h"

namespace hostkit {
namespace {

// FFGL parameter types that matter to a host; the rest carry a 0..1 float.
constexpr uint32_t kTypeBoolean = 0;
constexpr uint32_t kTypeEvent = 1;
constexpr uint32_t kTypeBuffer = 12;
constexpr uint32_t kTypeInteger = 13;
constexpr uint32_t kTypeFile = 14;
constexpr uint32_t kTypeText = 100;

// Returned texts belong to the plugin: copy them at once. 2.x names are NUL-terminated.
std::string CopyText(ffgl::Mixed answer) {
    if (FailedPointer(answer)) {
        return {};
    }
    return static_cast<const char*>(answer.PointerValue);
}

ParameterDescription DescribeParameter(const EffectModule& module, uint32_t index) {
    ParameterDescription param;
    param.index = index;
    param.name = CopyText(module.CallWithValue(ffgl::kGetParameterName, index));
    // A nameless parameter is named after its index, such as Param_3, so that FindParameter can
    // still reach it.
    if (param.name.empty()) {
        param.name = "Param_" + std::to_string(index);
    }
    // The type has to be stored before IsText and HasRange are called below, because both test it.
    param.type = module.CallWithValue(ffgl::kGetParameterType, index).UIntValue;
    const ffgl::Mixed defaultAnswer = module.CallWithValue(ffgl::kGetParameterDefault, index);
    // The same code answers with a pointer for text and with the bits of a float otherwise:
    // 0x3F800000 is read as 1.0, not converted from an integer.
    if (param.IsText()) {
        param.defaultText = CopyText(defaultAnswer);
    } else if (!Failed(defaultAnswer)) {
        param.defaultValue = ffgl::FloatFromBits(defaultAnswer.UIntValue);
    }
    if (param.type == ffgl::kTypeOption) {
        const uint32_t count =
            module.CallWithValue(ffgl::kGetNumParameterElements, index).UIntValue;
        // A refused count arrives as kFail, an ordinary number to the loop, so it is ruled out
        // before it can serve as a bound.
        for (uint32_t element = 0; count != ffgl::kFail && element < count; ++element) {
            ffgl::ElementQuery query{index, element};
            ParameterOption option;
            option.label = CopyText(module.Call(ffgl::kGetParameterElementName, &query));
            const ffgl::Mixed value = module.Call(ffgl::kGetParameterElementValue, &query);
            // An element without a value of its own takes its position: the third one gets 2.0.
            option.value =
                Failed(value) ? static_cast<float>(element) : ffgl::FloatFromBits(value.UIntValue);
            param.options.push_back(option);
        }
    } else if (param.HasRange()) {
        ffgl::GetRangeStruct range{index, 0.0f, 1.0f};
        // A reversed range such as 5..2, or one with a NaN bound, fails the comparison and leaves
        // 0..1 in place. Equal bounds are accepted.
        if (!Failed(module.Call(ffgl::kGetRange, &range)) && range.min <= range.max) {
            param.min = range.min;
            param.max = range.max;
        }
    }
    return param;
}

} // namespace

bool ParameterDescription::IsOption() const {
    return type == ffgl::kTypeOption;
}
bool ParameterDescription::IsText() const {
    return type == kTypeText || type == kTypeFile;
}
bool ParameterDescription::IsBoolean() const {
    return type == kTypeBoolean;
}
bool ParameterDescription::IsEvent() const {
    return type == kTypeEvent;
}
bool ParameterDescription::HasRange() const {
    // Defined by exclusion, so a type this code does not know counts as numeric and is asked for
    // its range.
    return !IsOption() && !IsText() && !IsBoolean() && !IsEvent() && type != kTypeBuffer;
}

std::string ParameterDescription::KindName() const {
    switch (type) {
    case kTypeBoolean:
        return "boolean";
    case kTypeEvent:
        return "event";
    case 2:
        return "red";
    case 3:
        return "green";
    case 4:
        return "blue";
    case 5:
        return "x position";
    case 6:
        return "y position";
    case ffgl::kTypeStandard:
        return "number";
    case ffgl::kTypeOption:
        return "option";
    case kTypeBuffer:
        return "buffer";
    case kTypeInteger:
        return "integer";
    case kTypeFile:
        return "file";
    case kTypeText:
        return "text";
    case 200:
        return "hue";
    case 201:
        return "saturation";
    case 202:
        return "brightness";
    case 203:
        return "alpha";
    default:
        return "type " + std::to_string(type);
    }
}

const ParameterDescription* EffectDescription::FindParameter(const std::string& name) const {
    // With duplicate names the lowest index wins. The pointer leads into the parameters vector, so
    // it lasts only while that vector is neither changed nor destroyed.
    for (const ParameterDescription& param : parameters) {
        if (param.name == name) {
            return &param;
        }
    }
    return nullptr;
}

EffectDescription DescribeEffect(const EffectModule& module) {
    EffectDescription description;
    description.identity = module.Identity();
    const ffgl::Mixed extended = module.Call(ffgl::kGetExtendedInfo, nullptr);
    if (!FailedPointer(extended)) {
        const auto* info = static_cast<const ffgl::PluginExtendedInfo*>(extended.PointerValue);
        description.pluginMajorVersion = info->PluginMajorVersion;
        description.pluginMinorVersion = info->PluginMinorVersion;
    }
    // Only an exact kTrue counts; a failure or another number means the effect gets no time.
    description.wantsTime =
        module.CallWithValue(ffgl::kGetPluginCaps, ffgl::kCapSetTime).UIntValue == ffgl::kTrue;
    const uint32_t minimumInputs =
        module.CallWithValue(ffgl::kGetPluginCaps, ffgl::kCapMinimumInputFrames).UIntValue;
    // An answer of 0 is kept, while a refusal leaves the preset of one input.
    if (minimumInputs != ffgl::kFail) {
        description.minimumInputs = minimumInputs;
    }
    // Parameters are appended in index order without gaps, so a parameter's position in the vector
    // equals its index.
    const uint32_t count = module.CallWithValue(ffgl::kGetNumParameters, 0).UIntValue;
    for (uint32_t index = 0; count != ffgl::kFail && index < count; ++index) {
        description.parameters.push_back(DescribeParameter(module, index));
    }
    return description;
}

} // namespace hostkit
