#pragma once

// Reads the tracks qv-render --tracks writes as JSON Lines, one object per rendered frame:
//   {"frame":0,"time":0.000000,"tracks":[{"id":1,"box":[left,top,width,height],...},...]}
// with boxes as fractions of the picture. Frame n of the file is source frame
// `firstFrame` + n (qv-render --start S starts at source frame S x frame rate), and boxes come
// back in source pixels of a `width` x `height` picture, which is what they are when the
// render kept the source's size.

#include "tools/qv-score/track_scoring.h"

#include <istream>
#include <string>

namespace qvscore {

struct TrackFrames {
    int64_t firstFrame = 0;
    int width = 0;
    int height = 0;
};

// Throws std::runtime_error naming the line of the first entry it cannot read.
FrameBoxes ReadTracks(std::istream& in, const TrackFrames& frames);
FrameBoxes ReadTracksFile(const std::string& path, const TrackFrames& frames);

} // namespace qvscore
