#pragma once

// One picture as a file (the contact sheet): PNG through the host kit, or JPEG through
// FFmpeg, chosen by the name; written under a temporary name and renamed when complete.

#include "hostkit/picture.h"
#include "tools/qv-render/output_target.h"

#include <string>

namespace qvrender {

// Whether the name asks for a picture this writer makes: .png (without a frame number),
// .jpg or .jpeg.
bool IsStillImageName(const std::string& path);

// Throws RenderError, among others when a file of the name is there and `existing` says to
// refuse, or when the name is not a still picture's.
void WriteStillImage(const hostkit::Picture& picture, const std::string& path,
                     ExistingFile existing);

} // namespace qvrender
