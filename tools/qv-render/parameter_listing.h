#pragma once

// The `--list-params` table: every parameter with kind, range, default and options, exactly
// as the effect reports them.

#include "tools/qv-render/host_kit.h"

#include <string>

namespace qvrender {

std::string FormatParameterTable(const EffectDescription& description);

} // namespace qvrender
