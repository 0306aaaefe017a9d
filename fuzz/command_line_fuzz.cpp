// qv-render's command line and its `--set NAME=VALUE` / `NAME=A..B` settings on arbitrary
// arguments, against Quor Vantile's own parameters and a few of the odd kinds another module
// may report (text, boolean, event, integer, options without entries or with labels that
// look like ranges or indices, ranges as wide as a float goes).
//
// Input: the arguments, one per line. Each line is also tried on its own as a setting.
//
// A mistake must come back as the one exception type qv-render reports (UsageError from the
// command line, RenderError from a setting); any other escapes and counts as a crash. A
// setting that is accepted must hold values the parameter can take, at every point of a ramp.

#include "host/plugin_factory.h"
#include "host/plugin_identity.h"
#include "hostkit/effect_description.h"
#include "tools/qv-render/command_line.h"
#include "tools/qv-render/parameter_settings.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

using hostkit::ParameterDescription;
using hostkit::ParameterOption;

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "%s\n", what.c_str());
    std::abort();
}

// Quor Vantile's parameters as DescribeEffect reads them, taken from the effect itself.
void AddEffectParameters(std::vector<ParameterDescription>& parameters) {
    const std::unique_ptr<CFFGLPlugin> effect = CreatePluginInstance();
    for (size_t i = 0; i < effect->GetNumParams(); ++i) {
        const ffglqs::Param& param = *effect->GetParam(i);
        ParameterDescription description;
        description.index = static_cast<uint32_t>(parameters.size());
        description.name = param.GetName();
        description.type = param.GetType();
        description.defaultValue = param.GetDefault();
        for (size_t e = 0; e < param.GetElementCount(); ++e) {
            description.options.push_back({*param.GetElementName(e), static_cast<float>(e)});
        }
        if (description.HasRange()) {
            description.min = param.GetRangeMin();
            description.max = param.GetRangeMax();
        }
        parameters.push_back(description);
    }
}

void AddOddParameters(std::vector<ParameterDescription>& parameters) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float most = std::numeric_limits<float>::max();
    const auto add = [&](const char* name, uint32_t type, float min, float max,
                         std::vector<ParameterOption> options) {
        ParameterDescription description;
        description.index = static_cast<uint32_t>(parameters.size());
        description.name = name;
        description.type = type;
        description.min = min;
        description.max = max;
        description.options = std::move(options);
        parameters.push_back(description);
    };
    add("Caption", 100, 0.0f, 1.0f, {});
    add("Clip_File", 14, 0.0f, 1.0f, {});
    add("Freeze", 0, 0.0f, 1.0f, {});
    add("Kick", 1, 0.0f, 1.0f, {});
    add("Count", 13, 0.0f, 10.0f, {});
    add("Wide", 10, -most, most, {});
    add("Tiny", 10, -1e-30f, 1e-30f, {});
    add("Taps", 11, 0.0f, 1.0f, {{"4", 10.0f}, {"2", 20.0f}, {"1", 30.0f}});
    add("Span", 11, 0.0f, 1.0f, {{"0..1", 0.0f}, {"1..2", 1.0f}, {"", 2.0f}});
    add("No_Entries", 11, 0.0f, 1.0f, {});
    add("Odd_Values", 11, 0.0f, 1.0f, {{"nan", nan}, {"inf", inf}, {"low", -most}});
    add("threshold", 10, 0.0f, 1.0f, {}); // found only when nothing matches exactly
    add("Two Words", 10, 0.0f, 1.0f, {});
}

const std::vector<ParameterDescription>& Parameters() {
    static const std::vector<ParameterDescription> parameters = [] {
        std::vector<ParameterDescription> all;
        AddEffectParameters(all);
        AddOddParameters(all);
        return all;
    }();
    return parameters;
}

bool SameFloat(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// A value the parameter can hold: one of an option's values, or a number in the range.
bool Holds(const ParameterDescription& param, float value) {
    if (param.IsOption()) {
        for (const ParameterOption& option : param.options) {
            if (SameFloat(option.value, value)) {
                return true;
            }
        }
        return false;
    }
    if (!std::isfinite(value)) {
        return false;
    }
    return !param.HasRange() || (value >= param.min && value <= param.max);
}

void CheckSettings(const std::vector<std::string>& assignments) {
    std::vector<qvrender::ParameterSetting> settings;
    try {
        settings = qvrender::ParseSettings(assignments, Parameters());
    } catch (const qvrender::RenderError&) {
        return;
    }
    for (const qvrender::ParameterSetting& setting : settings) {
        const ParameterDescription& param = setting.parameter;
        if (param.IsText()) {
            continue;
        }
        if (!Holds(param, setting.from) || !Holds(param, setting.to)) {
            Fail("--set accepted a value " + param.name + " cannot hold: " + setting.text +
                 " from " + std::to_string(setting.from) + " to " + std::to_string(setting.to));
        }
        // The first frame gets `from` and the last `to`, exactly (as numbers: -0 may come
        // back as 0).
        if (std::isfinite(setting.from) && std::isfinite(setting.to) &&
            (setting.ValueAt(0.0) != setting.from || setting.ValueAt(1.0) != setting.to)) {
            Fail("a ramp of " + param.name + " does not start and end where it was set");
        }
        for (const double progress : {-1.0, 0.0, 0.25, 0.5, 0.999, 1.0, 2.0}) {
            const float value = setting.ValueAt(progress);
            if (!Holds(param, value)) {
                Fail("a ramp of " + param.name + " passes a value it cannot hold");
            }
            if (!param.IsOption() && (value < std::fmin(setting.from, setting.to) ||
                                      value > std::fmax(setting.from, setting.to))) {
                Fail("a ramp of " + param.name + " leaves its two ends");
            }
        }
    }
}

std::vector<std::string> Lines(const uint8_t* data, size_t size) {
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(data[i]));
        }
    }
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> arguments = Lines(data, size);
    try {
        const qvrender::RenderOptions options = qvrender::ParseCommandLine(arguments);
        if (options.padding < 0 || options.padding > 4096) {
            Fail("--pad outside 0..4096 accepted");
        }
        CheckSettings(options.settings);
    } catch (const qvrender::UsageError&) {
    }
    for (const std::string& line : arguments) {
        CheckSettings({line});
    }
    return 0;
}
