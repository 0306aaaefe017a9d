#pragma once

// A ground truth of boxes as CSV: lines starting with '#' say how it was made, then the header
// "frame,walker,x,y,w,h" and one row per box: source frame number, the walker's number, and
// the box in source pixels from the top left.

#include "tools/qv-score/track_scoring.h"

#include <istream>
#include <string>

namespace qvscore {

// Throws std::runtime_error naming the line of the first mistake.
FrameBoxes ReadTruth(std::istream& in);
FrameBoxes ReadTruthFile(const std::string& path);

} // namespace qvscore
