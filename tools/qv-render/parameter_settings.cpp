/*
 * Turns NAME=VALUE strings into settings that can be evaluated at a point in the clip. An
 * assignment is split at its first '=', the name is looked up among the effect's parameters, and
 * the value is then read by the parameter's kind: text stays as typed, options go through label
 * and index matching, and the rest are parsed as numbers and checked against the range. A ramp
 * A..B sends both ends down the same route, so each end meets the same checks. ValueAt later
 * blends the two ends for a given progress. Bad input throws RenderError, so a caller gets the
 * whole list or nothing.
 */
#include "tools/qv-render/parameter_settings.h"

#include "tools/qv-render/render_error.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <sstream>

namespace qvrender {
namespace {

// Lower-cases and turns spaces into underscores, so "Blob Source" and "blob_source" compare equal.
// The cast to unsigned char is needed because tolower is undefined for negative char values.
std::string Folded(const std::string& text) {
    std::string folded;
    for (char c : text) {
        folded += c == ' ' ? '_' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return folded;
}

std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Joined(const std::vector<std::string>& items) {
    std::string joined;
    for (const auto& item : items) {
        joined += (joined.empty() ? "" : ", ") + item;
    }
    return joined;
}

// Default stream formatting keeps six significant digits, so a bound of 0.1f reads as 0.1 in a
// message and not as 0.100000001.
std::string FormatNumber(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// The whole trimmed text has to be a number: "1.5x" stops strtod before the end and gives nothing.
// strtod also accepts "inf" and "nan", which the isfinite test turns away.
std::optional<double> ParseNumber(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so a stale ERANGE would
    // otherwise reject a good number.
    errno = 0;
    const double value = std::strtod(trimmed.c_str(), &end);
    if (end != trimmed.c_str() + trimmed.size() || errno == ERANGE || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// Digits alone count, so "-1" and "+1" are no indices. The limit of six digits keeps stoul from
// overflowing and throwing its own exception.
std::optional<size_t> ParseIndex(const std::string& text) {
    const std::string trimmed = Trimmed(text);
    if (trimmed.empty() || trimmed.size() > 6 ||
        !std::all_of(trimmed.begin(), trimmed.end(),
                     [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        return std::nullopt;
    }
    return static_cast<size_t>(std::stoul(trimmed));
}

// Tries the strictest match first: the exact label, then the folded label, then the index. The
// result is the option's value, which need not equal its index. When two labels fold to the same
// text, the earlier entry wins.
std::optional<float> OptionValue(const hostkit::ParameterDescription& param,
                                 const std::string& text) {
    const auto& options = param.options;
    for (const auto& option : options) {
        if (option.label == text) {
            return option.value;
        }
    }
    for (const auto& option : options) {
        if (Folded(option.label) == Folded(Trimmed(text))) {
            return option.value;
        }
    }
    // Labels win over indices, so an option labelled "2" is chosen by that label.
    if (auto index = ParseIndex(text); index && *index < options.size()) {
        return options[*index].value;
    }
    return std::nullopt;
}

// Needs at least one option, since size() - 1 would wrap around on an empty list; ValueOf rules
// that case out before calling.
[[noreturn]] void ThrowUnknownOption(const hostkit::ParameterDescription& param,
                                     const std::string& text) {
    std::vector<std::string> labels;
    for (const auto& option : param.options) {
        labels.push_back(option.label);
    }
    throw RenderError("'" + text + "' is not an option of " + param.name +
                      "; its options are: " + Joined(labels) + " (or their indices 0 to " +
                      std::to_string(param.options.size() - 1) + ")");
}

// Booleans and events accept the words as well as plain numbers. A word returns at once, without
// the range check that a number goes through.
float NumericValue(const hostkit::ParameterDescription& param, const std::string& text) {
    if (param.IsBoolean() || param.IsEvent()) {
        const std::string word = Folded(Trimmed(text));
        if (word == "on" || word == "true" || word == "yes") {
            return 1.0f;
        }
        if (word == "off" || word == "false" || word == "no") {
            return 0.0f;
        }
    }
    const std::optional<double> number = ParseNumber(text);
    if (!number) {
        throw RenderError(param.name + " needs a number" +
                          (param.IsBoolean() ? std::string(" or on/off") : std::string()) +
                          ", not '" + text + "'");
    }
    // Compared as the float the host receives, so that "0.1" meets a bound of 0.1f; a number
    // past a float's range is refused while still a double (narrowing it is undefined).
    const double most = std::numeric_limits<float>::max();
    const bool pastAFloat = std::fabs(*number) > most;
    // The 0.0f merely fills the variable when the number is too large to narrow. Such a number,
    // 1e39 for instance, throws in one of the two checks below, so the zero is not returned.
    const float value = pastAFloat ? 0.0f : static_cast<float>(*number);
    if (param.HasRange() && (pastAFloat || value < param.min || value > param.max)) {
        throw RenderError(param.name + " takes values from " + FormatNumber(param.min) + " to " +
                          FormatNumber(param.max) + "; " + Trimmed(text) + " is outside");
    }
    // Reached with a number too large for a float when the parameter has no range; with a range,
    // the check above has already thrown and named the narrower bounds.
    if (pastAFloat) {
        throw RenderError(param.name + " takes numbers from " + FormatNumber(-most) + " to " +
                          FormatNumber(most) + "; " + Trimmed(text) + " is outside");
    }
    return value;
}

float ValueOf(const hostkit::ParameterDescription& param, const std::string& text) {
    if (param.IsOption()) {
        if (param.options.empty()) {
            throw RenderError(param.name + " is an option with no entries to choose from");
        }
        const std::optional<float> value = OptionValue(param, text);
        if (!value) {
            ThrowUnknownOption(param, text);
        }
        return *value;
    }
    return NumericValue(param, text);
}

// Splitting at the first '=' lets a text value contain further ones. Text is stored untrimmed and
// unsplit, so spaces and ".." survive in it, and from and to stay 0.
ParameterSetting ParseSetting(const std::string& assignment,
                              const std::vector<hostkit::ParameterDescription>& parameters) {
    const auto equals = assignment.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw RenderError("--set needs NAME=VALUE, not '" + assignment + "'");
    }
    ParameterSetting setting;
    setting.parameter = FindParameter(Trimmed(assignment.substr(0, equals)), parameters);
    const std::string value = assignment.substr(equals + 1);
    const hostkit::ParameterDescription& param = setting.parameter;
    if (param.IsText()) {
        setting.text = value;
        return setting;
    }
    // A whole option label may contain "..": try it before splitting a ramp.
    const auto ramp = value.find("..");
    // Without "..", or when the whole value already names an option, both ends get the same value
    // and the setting is not animated.
    if (ramp == std::string::npos || (param.IsOption() && OptionValue(param, value))) {
        setting.from = setting.to = ValueOf(param, value);
        return setting;
    }
    // The split is at the first "..": "0.2..0.8" gives 0.2 and 0.8, and "1...5" gives 1 and .5. An
    // empty end, as in "..5", fails like any other unusable value.
    setting.from = ValueOf(param, value.substr(0, ramp));
    setting.to = ValueOf(param, value.substr(ramp + 2));
    return setting;
}

} // namespace

float ParameterSetting::ValueAt(double progress) const {
    // Weighted ends rather than from + (to - from) * t: the first and last frames get exactly
    // from and to, even when one end is lost in the other's rounding (-1e30..3e10).
    const double t = std::clamp(progress, 0.0, 1.0);
    const double mixed = static_cast<double>(from) * (1.0 - t) + static_cast<double>(to) * t;
    // Holds the blend between the two ends in case rounding pushed it outside. When from equals
    // to, the clamp leaves just that value, so a fixed setting does not flicker between frames.
    // From 2 to 10 at progress 0.25 gives 1.5 + 2.5 = 4.
    const float value = static_cast<float>(std::clamp(
        mixed, static_cast<double>(std::min(from, to)), static_cast<double>(std::max(from, to))));
    if (!parameter.IsOption() || parameter.options.empty()) {
        return value;
    }
    // With entries at 0, 1 and 2, a blend of 1.4 snaps to 1. On a tie min_element keeps the
    // earlier entry.
    const auto nearest = std::min_element(
        parameter.options.begin(), parameter.options.end(),
        [value](const hostkit::ParameterOption& a, const hostkit::ParameterOption& b) {
            return std::fabs(a.value - value) < std::fabs(b.value - value);
        });
    return nearest->value;
}

// Two passes, so that an exact name is found even if an earlier parameter matches it after
// folding. The reference points into `parameters` and lasts no longer than that vector;
// ParseSetting copies the description for this reason.
const hostkit::ParameterDescription&
FindParameter(const std::string& name,
              const std::vector<hostkit::ParameterDescription>& parameters) {
    for (const auto& param : parameters) {
        if (param.name == name) {
            return param;
        }
    }
    for (const auto& param : parameters) {
        if (Folded(param.name) == Folded(name)) {
            return param;
        }
    }
    std::vector<std::string> names;
    for (const auto& param : parameters) {
        names.push_back(param.name);
    }
    throw RenderError("unknown parameter '" + name + "'; the effect's parameters are: " +
                      (names.empty() ? std::string("(none)") : Joined(names)));
}

std::vector<ParameterSetting>
ParseSettings(const std::vector<std::string>& assignments,
              const std::vector<hostkit::ParameterDescription>& parameters) {
    std::vector<ParameterSetting> settings;
    for (const auto& assignment : assignments) {
        ParameterSetting setting = ParseSetting(assignment, parameters);
        // Matching by index catches the same parameter spelled two ways. The later setting also
        // takes the later place: A=1, B=2, A=3 becomes B=2, A=3.
        settings.erase(std::remove_if(settings.begin(), settings.end(),
                                      [&](const ParameterSetting& earlier) {
                                          return earlier.parameter.index == setting.parameter.index;
                                      }),
                       settings.end());
        settings.push_back(std::move(setting));
    }
    return settings;
}

} // namespace qvrender
