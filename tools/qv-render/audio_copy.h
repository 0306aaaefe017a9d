#pragma once

// The input's audio, copied into the output as it is (no decoding, no loss), in step with the
// video: a packet goes out once the video has reached its time, and what lies past the last
// frame is left out.

#include "tools/qv-render/clip_reader.h"
#include "tools/qv-render/clip_writer.h"

namespace qvrender {

class AudioCopy {
  public:
    // The writer must copy audio (ClipWriter::CopiesAudio) from the reader's stream.
    AudioCopy(ClipReader& reader, ClipWriter& writer);

    // Writes the packets that start before `outputTime`.
    void CopyUntil(double outputTime);
    // The last packets, up to where the video ends.
    void Finish(double endTime);

  private:
    bool Peek(); // a packet in `waiting`, if the reader has one

    ClipReader& reader;
    ClipWriter& writer;
    double secondsPerTick;
    AvPacket waiting;
};

} // namespace qvrender
