#pragma once

// The kit's parameter model. A parameter's host name is also its uniform name; its display
// name is what the host shows. Ranged parameters keep real units, unclamped; an option
// stores the index of its chosen element, and element i carries the value i.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ffglqs {

// value when it is a finite number, else fallback: hosts send values unchecked, NaN and
// infinity included, and every reader of a parameter goes through here.
inline float FiniteOr(float value, float fallback) {
    return std::isfinite(value) ? value : fallback;
}

// The element an option parameter's value selects: the value rounded by adding 0.5 and
// truncating, the one rounding every reader of an option uses. NaN selects 0; values beyond
// int's range are clamped to it.
int OptionIndex(float value);

class Param {
  public:
    virtual ~Param() = default;

    const std::string& GetName() const { return name; }
    const std::string& GetDisplayName() const { return displayName; }
    void SetDisplayName(std::string text) { displayName = std::move(text); }
    uint32_t GetType() const { return type; }
    float GetDefault() const { return defaultValue; }
    float GetValue() const { return value; }

    virtual void SetValue(float newValue) { value = newValue; }
    virtual float GetRangeMin() const { return 0.0f; }
    virtual float GetRangeMax() const { return 1.0f; }
    // A value as the shaders see it: a ranged parameter's held to its range (hosts send
    // values past it), anything else's as it is.
    virtual float HeldToRange(float sent) const { return sent; }
    virtual size_t GetElementCount() const { return 0; }
    // Null when the parameter has no such element.
    virtual const std::string* GetElementName(size_t index) const;

  protected:
    Param(std::string name, uint32_t type, float defaultValue);

  private:
    std::string name;
    std::string displayName;
    uint32_t type;
    float defaultValue;
    float value;
};

class ParamRange : public Param {
  public:
    ParamRange(std::string name, float defaultValue, float minValue, float maxValue);

    float GetRangeMin() const override { return minValue; }
    float GetRangeMax() const override { return maxValue; }
    float HeldToRange(float value) const override;

  private:
    float minValue;
    float maxValue;
};

class ParamOption : public Param {
  public:
    ParamOption(std::string name, std::vector<std::string> elements, size_t defaultIndex);

    // A value naming no element (at or beyond the count, negative, NaN) selects element 0.
    void SetValue(float newValue) override;
    size_t GetElementCount() const override { return elements.size(); }
    const std::string* GetElementName(size_t index) const override;

  private:
    std::vector<std::string> elements;
};

} // namespace ffglqs
