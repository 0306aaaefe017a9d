#pragma once

// What the qv-render tests share: folders of their own, running the built qv-render, clips
// made for a test and read back with FFmpeg independently of qv-render's own reader, and
// picture comparisons that know what premultiplying costs.

#include "hostkit/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rendertest {

// Paths from the build.
extern const char* const kQvRender;
extern const char* const kPluginModule;
extern const char* const kPassThroughModule;
extern const char* const kFailingInstantiateModule;
extern const char* const kFailingFrameModule;
extern const char* const kLeakyStateModule;
extern const char* const kNotAnEffectModule;

// A fresh folder under /tmp, removed with everything in it.
class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path; }
    std::string File(const std::string& name) const { return path + "/" + name; }
    // Names of everything in the folder, sorted, hidden files included.
    std::vector<std::string> Entries() const;

  private:
    std::string path;
};

struct RunResult {
    int status = -1;    // exit status, or -1 when the process did not exit normally
    std::string output; // standard output and error together
};

// Runs qv-render with the arguments and FX_DEMO_CLOCK set, so that the plugin's clock
// follows the host's time and renders repeat exactly.
RunResult RunQvRender(const std::vector<std::string>& arguments);

struct DecodedFrame {
    hostkit::Picture picture;
    double time = 0.0;
};

struct DecodedClip {
    int width = 0;
    int height = 0;
    bool hasAlpha = false;
    std::vector<DecodedFrame> frames;
};

// Every frame of a file or sequence, as straight RGBA with its presentation time.
DecodedClip DecodeClip(const std::string& path);

// A picture with something to catch each kind of fault: a red ramp across and a green ramp
// down (flips), a fine blue pattern (shifts), alpha in blocks from 0 to 255 when asked, and a
// bright square that moves with `frame` (for effects that look for motion).
hostkit::Picture TestPicture(int width, int height, int frame, bool withAlpha);

// Frames 0 .. count − 1 of TestPicture: a clip whose square moves.
std::vector<hostkit::Picture> TestPictures(int width, int height, int count, bool withAlpha);

// Files pattern % 1, % 2, ... through FFmpeg's PNG encoder.
void WritePngSequence(const std::string& pattern, const std::vector<hostkit::Picture>& pictures);
// A video through qv-render's writer: .mp4 or .mov, frame i at i / fps.
void WriteVideo(const std::string& path, const std::vector<hostkit::Picture>& pictures, int fpsNum,
                int fpsDen);

// A .mov of PNG frames with a mono 48 kHz PCM track whose sample i is i % 30000, as long as
// the video: a clip whose audio shows where any stretch of it came from.
void WriteVideoWithRamp(const std::string& path, const std::vector<hostkit::Picture>& pictures,
                        int fps);

struct DecodedAudio {
    std::string codec;            // empty: the file has no audio
    double firstTime = 0.0;       // of the first packet, seconds
    std::vector<int16_t> samples; // PCM only
};
DecodedAudio AudioOf(const std::string& path);

// Same size, same alpha, and colour off by no more than premultiplying and un-premultiplying
// costs under each pixel's alpha a (255 / 2a, plus one for rounding); colour under alpha 0
// is not compared, since none survives premultiplying.
::testing::AssertionResult SameAfterPremultiplying(const hostkit::Picture& expected,
                                                   const hostkit::Picture& actual);
// Largest difference of any channel; pictures of different sizes differ by 256.
int MaxDifference(const hostkit::Picture& a, const hostkit::Picture& b);

} // namespace rendertest
