#include "host/params.h"

#include "host/ffgl_abi.h"

#include <cmath>

namespace ffglqs {

Param::Param(std::string name_, uint32_t type_, float defaultValue_)
    : name(std::move(name_)), displayName(name), type(type_), defaultValue(defaultValue_),
      value(defaultValue_) {}

const std::string* Param::GetElementName(size_t) const {
    return nullptr;
}

ParamRange::ParamRange(std::string name, float defaultValue, float minValue_, float maxValue_)
    : Param(std::move(name), ffgl::kTypeStandard, defaultValue), minValue(minValue_),
      maxValue(maxValue_) {}

ParamOption::ParamOption(std::string name, std::vector<std::string> elements_, size_t defaultIndex)
    : Param(std::move(name), ffgl::kTypeOption, static_cast<float>(defaultIndex)),
      elements(std::move(elements_)) {}

void ParamOption::SetValue(float newValue) {
    // Element values are their indices; round so that 0.9999 from a host's float maths
    // still picks element 1.
    const float rounded = std::floor(newValue + 0.5f);
    const bool names_element = rounded >= 0.0f && rounded < static_cast<float>(elements.size());
    Param::SetValue(names_element ? rounded : 0.0f);
}

const std::string* ParamOption::GetElementName(size_t index) const {
    return index < elements.size() ? &elements[index] : nullptr;
}

} // namespace ffglqs
