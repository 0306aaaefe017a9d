#pragma once

// `--set NAME=VALUE` and `--set NAME=A..B` resolved against the effect's parameters: values in
// the parameter's own units, options by label or index, booleans by on/off. Every mistake is a
// RenderError that says what would have been accepted.

#include "hostkit/effect_description.h"

#include <string>
#include <vector>

namespace qvrender {

struct ParameterSetting {
    hostkit::ParameterDescription parameter;
    float from = 0.0f;
    float to = 0.0f; // equal to `from` unless animated
    std::string text;

    bool IsAnimated() const { return from != to; }
    // The value at `progress` through the clip (0 = first frame, 1 = last): linear, snapped to
    // the nearest entry for options.
    float ValueAt(double progress) const;
};

// Finds a parameter by name: exact first, then ignoring case with spaces for underscores.
const hostkit::ParameterDescription&
FindParameter(const std::string& name,
              const std::vector<hostkit::ParameterDescription>& parameters);

// One setting per assignment, in order; a parameter set twice keeps the last value.
std::vector<ParameterSetting>
ParseSettings(const std::vector<std::string>& assignments,
              const std::vector<hostkit::ParameterDescription>& parameters);

} // namespace qvrender
