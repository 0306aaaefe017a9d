/*
 * Holds the value, text and changed mark of each effect parameter in vectors that share one
 * position. Key presses reach it through Choose and Step, and presets or command-line settings
 * through Apply; each of these only updates the stored state and its marks. The driver then
 * collects the marks with TakeChanged and sends those values on. Shown gives the short form for
 * reading, AsAssignments the exact form for storing.
 */
#include "tools/qv-render/live_parameters.h"

#include "tools/qv-render/render_error.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace qvrender {
namespace {

// Over a range of 0 to 1 a coarse step is 0.05 and a fine one 0.005.
constexpr float kCoarseSteps = 20.0f; // steps across a parameter's range
constexpr float kFineSteps = 200.0f;

std::string FormatNumber(float value, const char* format) {
    char text[32];
    std::snprintf(text, sizeof text, format, static_cast<double>(value));
    return text;
}

// The fewest digits that read back as the same float: 0.3, not 0.300000012.
std::string ExactNumber(float value) {
    // Six digits are enough for most values typed by hand; nine bring back any finite float, so
    // the fallback needs no check.
    for (int digits = 6; digits < 9; ++digits) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) {
            return text;
        }
    }
    return FormatNumber(value, "%.9g");
}

// The value need not equal an entry: with entries 0, 0.5 and 1, a value of 0.6 gives position 1. A
// tie goes to the earlier entry. An empty list gives 0, so callers that index with the result must
// have options.
size_t NearestOption(const hostkit::ParameterDescription& parameter, float value) {
    size_t nearest = 0;
    for (size_t i = 1; i < parameter.options.size(); ++i) {
        if (std::fabs(parameter.options[i].value - value) <
            std::fabs(parameter.options[nearest].value - value)) {
            nearest = i;
        }
    }
    return nearest;
}

} // namespace

// Every position starts marked as changed, so the first TakeChanged hands out the defaults too.
// The choice starts one past the end, which means none.
LiveParameters::LiveParameters(std::vector<hostkit::ParameterDescription> parameters_,
                               const std::vector<ParameterSetting>& settings)
    : parameters(std::move(parameters_)), values(parameters.size()), texts(parameters.size()),
      changed(parameters.size(), true), chosen(parameters.size()) {
    for (size_t i = 0; i < parameters.size(); ++i) {
        values[i] = parameters[i].defaultValue;
        texts[i] = parameters[i].defaultText;
    }
    for (const ParameterSetting& setting : settings) {
        if (setting.IsAnimated()) {
            throw RenderError("--set " + setting.parameter.name +
                              "=A..B animates over a clip's length; live, give one value");
        }
    }
    // Settings go in before the first choice; Choose(1) then lands on the first parameter the keys
    // can change, or leaves the choice at none.
    Apply(settings);
    Choose(1);
}

// A plain number needs a range, since Step divides it into steps and clamps to it. An option needs
// at least one entry, since Step takes a remainder by their count.
bool LiveParameters::Choosable(size_t position) const {
    const hostkit::ParameterDescription& parameter = parameters[position];
    return !parameter.IsText() && !parameter.IsEvent() &&
           (!parameter.IsOption() || !parameter.options.empty()) &&
           (parameter.IsOption() || parameter.IsBoolean() || parameter.HasRange());
}

void LiveParameters::Choose(int direction) {
    const size_t count = parameters.size();
    for (size_t tried = 1; tried <= count; ++tried) {
        // With no choice yet, the search starts just outside the list: forward from the last
        // position, so that position 0 is tried first, and backward from 0.
        const size_t from = chosen < count ? chosen : (direction > 0 ? count - 1 : 0);
        // Adding count * tried before subtracting keeps the unsigned sum from wrapping: of 5, one
        // back from 0 is (0 + 5 - 1) % 5 = 4. The last try comes back to the start, so a sole
        // choosable parameter stays chosen.
        const size_t candidate =
            direction > 0 ? (from + tried) % count : (from + count * tried - tried) % count;
        if (Choosable(candidate)) {
            chosen = candidate;
            return;
        }
    }
}

void LiveParameters::Step(int direction, bool fine) {
    if (!HasChoice()) {
        return;
    }
    const hostkit::ParameterDescription& parameter = parameters[chosen];
    float& value = values[chosen];
    const float before = value;
    if (parameter.IsBoolean()) {
        value = value > 0.5f ? 0.0f : 1.0f;
    } else if (parameter.IsOption()) {
        const size_t count = parameter.options.size();
        const size_t at = NearestOption(parameter, value);
        // Going down adds count - 1 instead of subtracting 1: from entry 0 of 4, (0 + 4 + 3) % 4
        // is 3.
        value = parameter.options[(at + count + (direction > 0 ? 1 : count - 1)) % count].value;
    } else {
        const float range = parameter.max - parameter.min;
        const float step =
            parameter.KindName() == "integer" ? 1.0f : range / (fine ? kFineSteps : kCoarseSteps);
        value =
            std::clamp(value + static_cast<float>(direction) * step, parameter.min, parameter.max);
    }
    // A step against the end of the range changes nothing, so nothing is sent to the effect.
    if (value != before) {
        changed[chosen] = true;
    }
}

void LiveParameters::Apply(const std::vector<ParameterSetting>& settings) {
    for (const ParameterSetting& setting : settings) {
        for (size_t i = 0; i < parameters.size(); ++i) {
            if (parameters[i].index != setting.parameter.index) {
                continue;
            }
            if (parameters[i].IsText()) {
                // An earlier mark is kept even when this setting equals the stored value, because
                // that change may not have been collected yet.
                changed[i] = changed[i] || texts[i] != setting.text;
                texts[i] = setting.text;
            } else {
                changed[i] = changed[i] || values[i] != setting.from;
                values[i] = setting.from;
            }
        }
    }
}

std::string LiveParameters::Shown(size_t position) const {
    const hostkit::ParameterDescription& parameter = parameters[position];
    const float value = values[position];
    if (parameter.IsText()) {
        return texts[position];
    }
    if (parameter.IsBoolean() || parameter.IsEvent()) {
        return value > 0.5f ? "on" : "off";
    }
    if (parameter.IsOption() && !parameter.options.empty()) {
        return parameter.options[NearestOption(parameter, value)].label;
    }
    return FormatNumber(value, "%.3g");
}

std::vector<std::string> LiveParameters::AsAssignments() const {
    std::vector<std::string> assignments;
    for (size_t i = 0; i < parameters.size(); ++i) {
        // The same test as for the keys, so text and event parameters are left out of a stored
        // slot.
        if (!Choosable(i)) {
            continue;
        }
        // Numbers in full, so that a slot brings back exactly what was stored.
        const std::string value = parameters[i].IsOption() || parameters[i].IsBoolean()
                                      ? Shown(i)
                                      : ExactNumber(values[i]);
        assignments.push_back(parameters[i].name + "=" + value);
    }
    return assignments;
}

// Reading clears the marks, so each change is handed out once and the caller must act on every
// position it gets.
std::vector<size_t> LiveParameters::TakeChanged() {
    std::vector<size_t> positions;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (changed[i]) {
            positions.push_back(i);
            changed[i] = false;
        }
    }
    return positions;
}

} // namespace qvrender
