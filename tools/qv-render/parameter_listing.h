#pragma once

// The `--list-params` table: every parameter with kind, range, default and options, exactly
// as the effect reports them, and for Quor Vantile what each one does.

#include "tools/qv-render/host_kit.h"

#include <string>

namespace qvrender {

std::string FormatParameterTable(const EffectDescription& description);

// The same as a Markdown table (`--list-params --markdown`), as the README shows it.
std::string FormatParameterMarkdown(const EffectDescription& description);

} // namespace qvrender
