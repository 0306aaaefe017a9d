#pragma once

// The `--list-params` table: every parameter with kind, range, default and options, exactly
// as the effect reports them, and for Quor Vantile what each one does.

#include "hostkit/effect_description.h"

#include <string>

namespace qvrender {

std::string FormatParameterTable(const hostkit::EffectDescription& description);

// The same as a Markdown table (`--list-params --markdown`), as the README shows it.
std::string FormatParameterMarkdown(const hostkit::EffectDescription& description);

} // namespace qvrender
