#pragma once

// The tracks file of --tracks: every rendered frame's tracks, as JSON Lines (.jsonl, one
// object per frame) or CSV (.csv, a header and one row per track per frame). Written under a
// temporary name and renamed when complete, like every output of qv-render.
//
// Boxes are fractions of the picture with the origin top left: left, top, width, height.
// Velocities are picture fractions per second, age in seconds of the clip since the track
// was first matched, fade 0..1 (how visible the plate is as it fades in and out).

#include "effect/tuio_bundle.h"
#include "tools/qv-render/output_target.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qvrender {

class TrackFile {
  public:
    // Throws RenderError for a name that is neither .jsonl nor .csv, a folder that takes no
    // file, or a file of the name that is there when `existing` says to refuse.
    TrackFile(const std::string& path, ExistingFile existing);
    ~TrackFile();
    TrackFile(const TrackFile&) = delete;
    TrackFile& operator=(const TrackFile&) = delete;

    void Write(int64_t frame, double seconds, const std::vector<TuioBlob>& blobs);
    // Closes and names the file; throws RenderError when writing failed.
    void Finish();

  private:
    bool csv; // first: the name is checked before the target creates anything
    OutputTarget target;
    std::FILE* file = nullptr;
};

} // namespace qvrender
