#include "tools/qv-render/parameter_listing.h"

#include <algorithm>
#include <sstream>

namespace qvrender {
namespace {

std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string RangeText(const ParameterDescription& param) {
    return param.HasRange() ? Number(param.min) + " .. " + Number(param.max) : "";
}

std::string DefaultText(const ParameterDescription& param) {
    if (param.IsText()) {
        return "\"" + param.defaultText + "\"";
    }
    if (param.IsBoolean()) {
        return param.defaultValue != 0.0f ? "on" : "off";
    }
    for (const auto& option : param.options) {
        if (option.value == param.defaultValue) {
            return option.label;
        }
    }
    return Number(param.defaultValue);
}

std::string OptionsText(const ParameterDescription& param) {
    std::string text;
    for (size_t i = 0; i < param.options.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " " + param.options[i].label;
    }
    return text;
}

} // namespace

std::string FormatParameterTable(const EffectDescription& description) {
    const std::vector<std::string> headings = {"NAME", "KIND", "RANGE", "DEFAULT", "OPTIONS"};
    std::vector<std::vector<std::string>> rows;
    for (const auto& param : description.parameters) {
        rows.push_back({param.name, param.KindName(), RangeText(param), DefaultText(param),
                        OptionsText(param)});
    }
    std::vector<size_t> widths(headings.size());
    for (size_t column = 0; column < headings.size(); ++column) {
        widths[column] = headings[column].size();
        for (const auto& row : rows) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    auto formatRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        return line + "\n";
    };

    std::ostringstream out;
    const PluginIdentity& id = description.identity;
    out << id.name << " (" << id.uniqueId << "), version " << description.pluginMajorVersion << "."
        << description.pluginMinorVersion << ", FFGL " << id.apiMajor << "." << id.apiMinor
        << " effect, " << description.parameters.size() << " parameters\n\n";
    out << formatRow(headings);
    for (const auto& row : rows) {
        out << formatRow(row);
    }
    return out.str();
}

} // namespace qvrender
