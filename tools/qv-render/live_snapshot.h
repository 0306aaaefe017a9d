#pragma once

// S in the live player: the effect's current picture as a PNG in the current folder, under
// the first free name qv-live-0001.png, qv-live-0002.png, ...: a snapshot never replaces a
// file, not even an earlier snapshot.

#include "hostkit/picture.h"

#include <string>

namespace qvrender {

// Writes the picture and returns the name it got; throws RenderError.
std::string SaveSnapshot(const hostkit::Picture& picture, const std::string& folder = ".");

} // namespace qvrender
