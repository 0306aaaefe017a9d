#pragma once

// The effect's parameters as the live player's keys see them: which one is chosen, the value
// each has, and what a step of the arrows does to it. A number moves by a twentieth of its
// range (a two-hundredth with Shift; an integer by one), clamped to the range; an option
// moves to the next or previous entry, round; a boolean flips. Text, file and event
// parameters are not chosen: the keys have nothing to say to them.
//
// Values are sent to the effect by whoever drives it; this class only says which changed.

#include "hostkit/effect_description.h"
#include "tools/qv-render/parameter_settings.h"

#include <string>
#include <vector>

namespace qvrender {

class LiveParameters {
  public:
    // Every parameter at its default, then the settings (one value each, not a ramp).
    LiveParameters(std::vector<hostkit::ParameterDescription> parameters,
                   const std::vector<ParameterSetting>& settings);

    // Tab and Shift+Tab: the next or previous parameter the keys can change, round.
    void Choose(int direction);
    // The arrows: one step up (direction 1) or down (-1).
    void Step(int direction, bool fine);
    // A preset slot or the command line: each setting's value, the others left as they are.
    void Apply(const std::vector<ParameterSetting>& settings);

    bool HasChoice() const { return chosen < parameters.size(); }
    const hostkit::ParameterDescription& Chosen() const { return parameters[chosen]; }
    const std::vector<hostkit::ParameterDescription>& All() const { return parameters; }
    size_t ChosenIndex() const { return chosen; }
    float Value(size_t position) const { return values[position]; }
    const std::string& Text(size_t position) const { return texts[position]; }
    // As a user reads it: an option's label, on or off, or the number.
    std::string Shown(size_t position) const;
    // NAME=VALUE for each parameter the keys change, as --set takes it back.
    std::vector<std::string> AsAssignments() const;

    // Positions whose value changed since the last call (all of them at first).
    std::vector<size_t> TakeChanged();

  private:
    bool Choosable(size_t position) const;

    std::vector<hostkit::ParameterDescription> parameters;
    std::vector<float> values;
    std::vector<std::string> texts;
    std::vector<bool> changed;
    size_t chosen = 0;
};

} // namespace qvrender
