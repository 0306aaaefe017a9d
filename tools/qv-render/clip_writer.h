#pragma once

// Writes the rendered frames with FFmpeg, in the format the file name asks for: .mp4 as H.264
// (libx264, 4:2:0, BT.709), .mov as PNG frames (lossless, keeps alpha), a numbered .png
// pattern as one PNG per frame. Frames arrive as straight RGBA with their output times; the
// file appears under its real name only after Finish. The input's audio can be copied in as it
// is, packet by packet, where the container takes its codec.

#include "tools/qv-render/ffmpeg_owners.h"
#include "tools/qv-render/frame_source.h"
#include "tools/qv-render/output_target.h"

#include <string>

namespace qvrender {

class ClipWriter {
  public:
    // Throws RenderError, among others when a file of the name is there and `existing` says
    // to refuse.
    // With `audioSource`, the output gets a copy of that stream if its container takes the
    // codec (see CopiesAudio).
    ClipWriter(const std::string& path, const ClipFormat& format, ExistingFile existing,
               const AVStream* audioSource = nullptr);

    void Write(const hostkit::Picture& picture, double outputTime);
    bool CopiesAudio() const { return audioStream != nullptr; }
    // A packet of the audio source, stamped in its time base from the output's start.
    void WriteAudio(AvPacket audio);
    void Finish();

  private:
    void OpenEncoder(const ClipFormat& format);
    void Send(AVFrame* frame); // nullptr flushes
    void Fail(const std::string& what, int error) const;

    OutputTarget target; // first member: removes the partial file after the rest is closed
    OutputFormat muxer;
    CodecContext encoder;
    AVStream* stream = nullptr;
    AVStream* audioStream = nullptr;
    AVRational audioSourceBase{1, 1};
    AvFrame frame;
    AvPacket packet;
    Scaler scaler;
    int64_t lastPts = -1;
};

} // namespace qvrender
