#pragma once

// One picture as a PNG file (the contact sheet), written through the host kit under a
// temporary name and renamed when complete.

#include "tools/qv-render/host_kit.h"
#include "tools/qv-render/output_target.h"

#include <string>

namespace qvrender {

// Throws RenderError, among others when a file of the name is there and `existing` says to
// refuse.
void WritePngImage(const Picture& picture, const std::string& path, ExistingFile existing);

} // namespace qvrender
