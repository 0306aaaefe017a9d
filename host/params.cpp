/*
 * Turns raw host floats into usable parameter values. A ranged parameter stores what it was sent
 * and HeldToRange clamps only the copy a reader asks for, while an option rounds and checks in
 * SetValue, through OptionIndex, so its stored value is a whole number.
 */
#include "host/params.h"

#include "host/ffgl_abi.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace ffglqs {

int OptionIndex(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // Works in double because it holds both int limits exactly; a float would round the upper one
    // to 2147483648, which does not fit an int. The final cast truncates toward zero, so 1.5 gives
    // 2 and -0.7 gives 0.
    const double rounded = static_cast<double>(value) + 0.5;
    constexpr double kLowest = std::numeric_limits<int>::min();
    constexpr double kHighest = std::numeric_limits<int>::max();
    return static_cast<int>(rounded <= kLowest ? kLowest
                                               : (rounded >= kHighest ? kHighest : rounded));
}

// displayName copies the member name, not the moved-from name_, so name must stay declared before
// it.
Param::Param(std::string name_, uint32_t type_, float defaultValue_)
    : name(std::move(name_)), displayName(name), type(type_), defaultValue(defaultValue_),
      value(defaultValue_) {}

const std::string* Param::GetElementName(size_t) const {
    return nullptr;
}

ParamRange::ParamRange(std::string name_, float defaultValue_, float minValue_, float maxValue_)
    : Param(std::move(name_), ffgl::kTypeStandard, defaultValue_), minValue(minValue_),
      maxValue(maxValue_) {}

// NaN fails both comparisons and comes back unchanged, so callers filter it first with FiniteOr.
float ParamRange::HeldToRange(float sent) const {
    return std::min(std::max(sent, minValue), maxValue);
}

ParamOption::ParamOption(std::string name_, std::vector<std::string> elements_, size_t defaultIndex)
    : Param(std::move(name_), ffgl::kTypeOption, static_cast<float>(defaultIndex)),
      elements(std::move(elements_)) {}

void ParamOption::SetValue(float newValue) {
    // Element values are their indices; rounding lets 0.9999 from a host's float maths
    // still pick element 1.
    const int index = OptionIndex(newValue);
    const bool namesElement = index >= 0 && static_cast<size_t>(index) < elements.size();
    Param::SetValue(namesElement ? static_cast<float>(index) : 0.0f);
}

const std::string* ParamOption::GetElementName(size_t index) const {
    return index < elements.size() ? &elements[index] : nullptr;
}

} // namespace ffglqs
