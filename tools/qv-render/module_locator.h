#pragma once

// Where the effect module is when --module does not say: $QV_RENDER_MODULE, else
// QuorVantile.so beside the executable (an installed pair), else the one the build puts two
// folders up from build/tools/qv-render/.

#include <string>

namespace qvrender {

constexpr const char* kModuleVariable = "QV_RENDER_MODULE";

std::string DefaultModulePath();

} // namespace qvrender
