#pragma once

// One picture as a PNG file, through FFmpeg's PNG encoder, written under a temporary name and
// renamed when complete.

#include "tools/qv-render/picture.h"

#include <string>

namespace qvrender {

void WritePngImage(const Picture& picture, const std::string& path); // throws RenderError

} // namespace qvrender
