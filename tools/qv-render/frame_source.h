#pragma once

// Where the frames come from: a file FFmpeg reads, or the built-in clip. Both honour the same
// request (size, frame rate, start) and hand out straight-alpha pictures in presentation order.

#include "hostkit/picture.h"

#include <cstdint>
#include <string>

namespace qvrender {

struct Rational {
    int num = 0;
    int den = 1;
    double ToDouble() const { return den != 0 ? static_cast<double>(num) / den : 0.0; }
    bool IsSet() const { return num > 0 && den > 0; }
};

// What the user asked for; zero or unset fields mean "as the source has it".
struct ClipRequest {
    int width = 0;
    int height = 0;
    Rational frameRate;
    double start = 0.0;     // seconds into the clip
    int64_t maxFrames = -1; // -1: no limit
    double maxSeconds = -1.0;
    uint32_t seed = 1;    // built-in clip only
    bool stretch = false; // a file's picture fills the requested size instead of fitting in
};

// An input opened through one of FFmpeg's input devices, such as a V4L2 camera, with the
// device's own options. Empty fields are left to the device.
struct CaptureRequest {
    std::string device;      // FFmpeg's name of the input device; empty: v4l2 for /dev/video*
    std::string pixelFormat; // what the device sends: a pixel format or codec (mjpeg, yuyv422)
    std::string size;        // WIDTHxHEIGHT the device captures at
    std::string frameRate;   // frames per second the device captures at
};

struct ClipFormat {
    int width = 0;
    int height = 0;
    Rational frameRate;
    Rational timeBase;          // of the presentation times; output timestamps use it too
    int64_t expectedFrames = 0; // a best guess for a file; exact for the built-in clip
    bool hasAlpha = false;
};

struct SourceFrame {
    hostkit::Picture picture;
    double time = 0.0; // presentation time in the source, seconds
};

class FrameSource {
  public:
    virtual ~FrameSource() = default;
    virtual const ClipFormat& Format() const = 0;
    // Fills `frame` with the next frame; false after the last one.
    virtual bool Next(SourceFrame& frame) = 0;
};

} // namespace qvrender
