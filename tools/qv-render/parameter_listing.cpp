/*
 * Formats an effect's parameters as a Markdown table or as aligned text for a terminal, returning
 * a string in both cases. The two share the helpers that word a parameter's range and default.
 * Descriptions come from the parameter guide, looked up by parameter name, and only when the
 * plugin's id is the guide's own; otherwise the listing goes without them.
 */
#include "tools/qv-render/parameter_listing.h"

#include "effect/parameter_guide.h"

#include <algorithm>
#include <sstream>

namespace qvrender {
namespace {

// A stream drops trailing zeros, so 0.5 reads "0.5" and 1 reads "1", where std::to_string would
// give six decimals.
std::string Number(float value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

std::string RangeText(const hostkit::ParameterDescription& param) {
    return param.HasRange() ? Number(param.min) + " .. " + Number(param.max) : "";
}

std::string DefaultText(const hostkit::ParameterDescription& param) {
    if (param.IsText()) {
        return "\"" + param.defaultText + "\"";
    }
    if (param.IsBoolean()) {
        return param.defaultValue != 0.0f ? "on" : "off";
    }
    // A default equal to an option's value is shown by that option's label; without a match it
    // falls through to the plain number.
    for (const auto& option : param.options) {
        if (option.value == param.defaultValue) {
            return option.label;
        }
    }
    return Number(param.defaultValue);
}

// The number shown is the option's position counted from 0, not its value field: labels Off and
// Soft give "0 Off, 1 Soft".
std::string OptionsText(const hostkit::ParameterDescription& param) {
    std::string text;
    for (size_t i = 0; i < param.options.size(); ++i) {
        text += (i == 0 ? "" : ", ") + std::to_string(i) + " " + param.options[i].label;
    }
    return text;
}

std::string OptionLabels(const hostkit::ParameterDescription& param) {
    std::string text;
    for (size_t i = 0; i < param.options.size(); ++i) {
        text += (i == 0 ? "" : ", ") + param.options[i].label;
    }
    return text;
}

// Descriptions exist for our own effect only; another module's parameters get none.
bool HasGuide(const hostkit::EffectDescription& description) {
    return description.identity.uniqueId == parameter_guide::kPluginUniqueId;
}

std::string DescriptionOf(const hostkit::EffectDescription& description,
                          const hostkit::ParameterDescription& param) {
    const parameter_guide::Entry* entry =
        HasGuide(description) ? parameter_guide::Find(param.name) : nullptr;
    return entry != nullptr ? std::string(entry->description) : "";
}

// `words` wrapped to lines of at most `width` characters (a longer word stands alone), each
// line starting with `indent`.
std::string Wrapped(const std::string& words, const std::string& indent, size_t width) {
    std::istringstream in(words);
    std::string text, line, word;
    while (in >> word) {
        // The indent counts towards the width. With an indent of 10, a width of 92 and 70
        // characters on the line, a word of 11 still fits and one of 12 starts a new line. The
        // test for an empty line keeps an overlong word from leaving a blank line before it.
        if (!line.empty() && indent.size() + line.size() + 1 + word.size() > width) {
            text += indent + line + "\n";
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
    }
    // No words give an empty string, so a parameter without a description adds no line to the
    // table.
    return line.empty() ? text : text + indent + line + "\n";
}

std::string Heading(const hostkit::EffectDescription& description) {
    std::ostringstream out;
    const hostkit::PluginIdentity& id = description.identity;
    out << id.name << " (" << id.uniqueId << "), version " << description.pluginMajorVersion << "."
        << description.pluginMinorVersion << ", FFGL " << id.apiMajor << "." << id.apiMinor
        << " effect, " << description.parameters.size() << " parameters";
    return out.str();
}

} // namespace

std::string FormatParameterMarkdown(const hostkit::EffectDescription& description) {
    const bool guided = HasGuide(description);
    std::string text = "| Name | Kind | Range | Default | Options |";
    // The separator row needs as many cells as the heading: seven with the guide, five without.
    text += guided ? " What it does | When it acts |\n|---|---|---|---|---|---|---|\n"
                   : "\n|---|---|---|---|---|\n";
    for (const auto& param : description.parameters) {
        text += "| " + param.name + " | " + param.KindName() + " | " + RangeText(param) + " | " +
                DefaultText(param) + " | " + OptionLabels(param) + " |";
        if (const parameter_guide::Entry* entry =
                guided ? parameter_guide::Find(param.name) : nullptr) {
            text += " " + std::string(entry->description) + " | " +
                    std::string(entry->whenItActs.empty() ? "always" : entry->whenItActs) + " |";
        } else if (guided) {
            // A parameter the guide does not know still gets its two cells, empty, so that its row
            // matches the heading.
            text += " | |";
        }
        text += "\n";
    }
    return text;
}

std::string FormatParameterTable(const hostkit::EffectDescription& description) {
    const std::vector<std::string> headings = {"NAME", "KIND", "RANGE", "DEFAULT", "OPTIONS"};
    std::vector<std::vector<std::string>> rows;
    for (const auto& param : description.parameters) {
        rows.push_back({param.name, param.KindName(), RangeText(param), DefaultText(param),
                        OptionsText(param)});
    }
    std::vector<size_t> widths(headings.size());
    for (size_t column = 0; column < headings.size(); ++column) {
        // Starting from the heading's own length keeps a column wide enough when its values are
        // shorter or empty.
        widths[column] = headings[column].size();
        for (const auto& row : rows) {
            widths[column] = std::max(widths[column], row[column].size());
        }
    }
    auto formatRow = [&](const std::vector<std::string>& row) {
        std::string line;
        for (size_t column = 0; column < row.size(); ++column) {
            line += row[column];
            // The last column gets no padding; the others are filled to their width plus two
            // spaces.
            if (column + 1 < row.size()) {
                line += std::string(widths[column] - row[column].size() + 2, ' ');
            }
        }
        // Empty last cells leave the padding before them at the end of the line, and this cuts it
        // off. On a line of spaces alone the search gives npos, which plus 1 wraps to 0 and clears
        // the line.
        line.erase(line.find_last_not_of(' ') + 1);
        return line + "\n";
    };

    std::ostringstream out;
    out << Heading(description) << "\n\n";
    out << formatRow(headings);
    // A description goes on its own line under its row, where a terminal has room for it.
    const std::string indent(widths[0] + 2, ' ');
    // Rows were built in the order of the parameters, so one index serves both.
    for (size_t i = 0; i < rows.size(); ++i) {
        out << formatRow(rows[i]);
        const std::string words = DescriptionOf(description, description.parameters[i]);
        out << Wrapped(words, indent, 92);
    }
    return out.str();
}

} // namespace qvrender
