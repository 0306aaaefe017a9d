#pragma once

// Writes the rendered frames with FFmpeg, in the format the file name asks for: .mp4 as H.264
// (libx264, 4:2:0, BT.709), .mov as PNG frames (lossless, keeps alpha), a numbered .png
// pattern as one PNG per frame. Frames arrive as straight RGBA with their output times; the
// file appears under its real name only after Finish.

#include "tools/qv-render/ffmpeg_owners.h"
#include "tools/qv-render/frame_source.h"
#include "tools/qv-render/output_target.h"

#include <string>

namespace qvrender {

class ClipWriter {
  public:
    // Throws RenderError, among others when a file of the name is there and `existing` says
    // to refuse.
    ClipWriter(const std::string& path, const ClipFormat& format, ExistingFile existing);

    void Write(const Picture& picture, double outputTime);
    void Finish();

  private:
    void OpenEncoder(const ClipFormat& format);
    void Send(AVFrame* frame); // nullptr flushes
    void Fail(const std::string& what, int error) const;

    OutputTarget target; // first member: removes the partial file after the rest is closed
    OutputFormat muxer;
    CodecContext encoder;
    AVStream* stream = nullptr;
    AvFrame frame;
    AvPacket packet;
    Scaler scaler;
    int64_t lastPts = -1;
};

} // namespace qvrender
