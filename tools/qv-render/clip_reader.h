#pragma once

// Frames of any video file or image sequence FFmpeg can read (a sequence is named by a
// pattern such as shots/%04d.png), converted to straight RGBA at the requested size. Without
// a requested size of another shape the picture keeps its own, centred between black bars
// (clear ones when the input has alpha), unless the request says to stretch it. Without
// a requested frame rate each decoded frame passes through with its own presentation time;
// with one, the clip is sampled at that rate, each output frame showing the latest input frame
// due by then.

#include "tools/qv-render/ffmpeg_owners.h"
#include "tools/qv-render/frame_source.h"

#include <deque>
#include <string>

namespace qvrender {

struct PictureArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The largest area of `width` x `height` that shows a picture of the source's shape whole,
// centred (the source's pixels may be non-square).
PictureArea FitInside(int sourceWidth, int sourceHeight, AVRational sampleAspect, int width,
                      int height);

// Whether `path` with that request is opened through an input device.
bool IsCapture(const std::string& path, const CaptureRequest& capture);

class ClipReader : public FrameSource {
  public:
    ClipReader(const std::string& path, const ClipRequest& request,
               const CaptureRequest& capture = {}); // throws RenderError

    const ClipFormat& Format() const override { return format; }
    bool Next(SourceFrame& frame) override;

    // The input's audio stream, or null when it has none.
    const AVStream* AudioStream() const;
    // From now on, keeps the audio packets it reads for TakeAudio (nobody else wants them).
    void KeepAudio() { keepAudio = AudioStream() != nullptr; }
    // The next audio packet read, stamped in the audio stream's time base from the output's
    // start (--start is time 0); packets that begin before it are dropped. False when none
    // is waiting.
    bool TakeAudio(AvPacket& audio);
    // Reads on, for the audio alone, until a packet from `outputTime` on has been read or the
    // input ends: at the end of a render the audio may lie behind the video in the file.
    void ReadAudioUntil(double outputTime);

  private:
    bool Decode(); // next frame into `decoded`; false at the end
    void KeepIfAudio(const AVPacket& read);
    double TimeOf(const AVFrame& frame) const; // presentation time, seconds from stream start
    void Convert(const AVFrame& frame, hostkit::Picture& picture);
    bool NextAsDecoded(SourceFrame& frame);
    bool NextResampled(SourceFrame& frame);

    std::string path;
    ClipRequest request;
    AVRational sampleAspect{1, 1}; // the shape of the input's pixels
    ClipFormat format;
    InputFormat input;
    CodecContext decoder;
    AvPacket packet;
    AvFrame decoded;
    AvFrame held; // resampling: the latest frame due
    Scaler scaler;
    int streamIndex = -1;
    int audioIndex = -1;
    bool keepAudio = false;
    std::deque<AvPacket> audioPackets;
    double lastAudioTime = -1e300; // output time of the newest audio packet read
    AVRational streamTimeBase{1, 1};
    int64_t streamStart = 0;
    double inputFrameDuration = 0.0;
    double decodedTime = 0.0;
    double heldTime = 0.0;
    double lastTime = -1.0;
    bool haveHeld = false;
    bool havePending = false;
    bool endOfInput = false;
    bool flushing = false;
    int64_t emitted = 0;
};

} // namespace qvrender
