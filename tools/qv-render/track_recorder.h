#pragma once

// --tracks: receives the effect's TUIO bundles the way any listener would and writes one
// entry per rendered frame.
//
// The effect is pointed at a loopback port through "QV_TUIO" in qv-render's own environment
// (added here to whatever targets are there, before the effect's first frame). The effect sends its
// bundle while the frame call runs, so after each call the recorder waits for that frame's bundle
// (a second at most) before the next frame is drawn: no frame's tracks are lost. An effect that
// sends nothing in the first frame is taken as one that never does; the file then lists the frames
// with no tracks, and qv-render says so once.

#include "tools/qv-render/track_file.h"
#include "tools/qv-render/track_receiver.h"
#include "tools/qv-render/tuio_environment.h"

#include <cstdint>
#include <string>

namespace qvrender {

class TrackRecorder {
  public:
    TrackRecorder(const std::string& path, ExistingFile existing);

    // After the frame call of frame `number`, `seconds` from the start of the output.
    void Record(int64_t number, double seconds);
    // Names the file; throws RenderError when it could not be written.
    void Finish();

  private:
    TrackFile file;
    TrackReceiver receiver;
    ScopedTuioTarget target; // the receiver's port in QV_TUIO while the recorder lives
    bool effectSends = true; // until the first frame shows otherwise
    int64_t framesWithoutBundle = 0;
};

} // namespace qvrender
