#pragma once

// What an effect module tells a host about itself before any instance exists: its
// capabilities and its parameters, each with kind, range, default and option entries, read
// with the global describing codes and no GL context.

#include "hostkit/effect_module.h"

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

struct ParameterOption {
    std::string label;
    float value = 0.0f;
};

struct ParameterDescription {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;
    float defaultValue = 0.0f;
    std::string defaultText; // text and file parameters
    float min = 0.0f;        // the reported range; 0..1 when the effect reports none
    float max = 1.0f;
    std::vector<ParameterOption> options;

    bool IsOption() const;
    bool IsText() const;
    bool IsBoolean() const;
    bool IsEvent() const;
    bool HasRange() const; // values are numbers in [min, max]
    std::string KindName() const;
};

struct EffectDescription {
    PluginIdentity identity;
    uint32_t pluginMajorVersion = 0;
    uint32_t pluginMinorVersion = 0;
    bool wantsTime = false;
    uint32_t minimumInputs = 1; // input clips the effect needs
    std::vector<ParameterDescription> parameters;

    // The parameter of that exact name, or null.
    const ParameterDescription* FindParameter(const std::string& name) const;
};

// Reads capabilities and parameters (codes 13, 10, 4, then 5, 15, 6, 41, 31, 35, 36 for each
// parameter), with no GL context needed.
EffectDescription DescribeEffect(const EffectModule& module);

} // namespace hostkit
