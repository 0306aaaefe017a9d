#pragma once

// One picture as an 8-bit RGBA PNG file, through libpng.

#include "hostkit/picture.h"

#include <string>

namespace hostkit {

// Writes `picture` (straight alpha, top row first) to `path`; throws HostError naming the
// path and the reason when it cannot. A failed write may leave a partial file: callers that
// promise none write under a temporary name and rename.
void WritePngFile(const Picture& picture, const std::string& path);

} // namespace hostkit
