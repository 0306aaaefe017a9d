#pragma once

// What each of Quor Vantile's parameters does, in words for the people who play it: the one
// line `qv-render --list-params` prints, and when the parameter acts at all. The README's
// parameter table is generated from this table (make docs) and a test holds the two equal, so
// the tool and the guide never disagree. Plain data: nothing that draws depends on it.

#include <array>
#include <string_view>

namespace parameter_guide {

struct Entry {
    std::string_view name;        // the parameter's name, as the host sees it
    std::string_view description; // one sentence: what it does
    std::string_view whenItActs;  // the condition it needs, or empty when it always acts
};

// Every parameter in the order the plugin registers them.
const std::array<Entry, 22>& Entries();

// The entry for `name`, or nullptr when the effect has no parameter of that name.
const Entry* Find(std::string_view name);

// The plugin identity whose parameters this guide describes: other modules get no descriptions.
constexpr std::string_view kPluginUniqueId = "K9ZD";

} // namespace parameter_guide
