#pragma once

// One picture as a PNG file (the contact sheet), written through the host kit under a
// temporary name and renamed when complete.

#include "tools/qv-render/host_kit.h"

#include <string>

namespace qvrender {

void WritePngImage(const Picture& picture, const std::string& path); // throws RenderError

} // namespace qvrender
