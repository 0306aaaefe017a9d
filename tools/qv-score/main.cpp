// qv-score: scores a tracks file of qv-render against a ground truth of boxes.

#include "tools/qv-score/tracks_file_reader.h"
#include "tools/qv-score/truth_file.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

constexpr const char* kHelp =
    R"(Usage: qv-score --truth FILE.csv --tracks FILE.jsonl --size WxH [--first-frame N] [--iou T]

Scores the tracks qv-render --tracks wrote against boxes drawn by hand, on the truth's
frames only: recall at the IoU threshold, false positives, id switches, MOTA and track ids
per walker (CLEAR-MOT; walkers keep their last track while it still overlaps, the rest are
paired by the Hungarian method on IoU).

  --truth FILE.csv   frame,walker,x,y,w,h rows in source pixels (bench/data/ has one)
  --tracks FILE.jsonl  the tracks, rendered at the source's own size
  --size WxH         the source picture's size in pixels, such as 768x576
  --first-frame N    the source frame number of the tracks' frame 0 (default 0): with
                     qv-render --start S, S times the frame rate
  --iou T            IoU a track needs with a truth box to count as found (default 0.3)

Example, OpenCV's vtest.avi from frame 400 on:
  FX_DEMO_CLOCK=1 qv-render --start 40 --set Blob_Source=Motion --tracks motion.jsonl \
      /usr/share/doc/opencv-doc/examples/data/vtest.avi motion.mp4
  qv-score --truth bench/data/vtest_walkers.csv --tracks motion.jsonl --size 768x576 \
      --first-frame 400
)";

// A mistake in the command line, kept apart from failures in reading or scoring: main answers it
// with a hint at --help and exit code 2, the others with exit code 1.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Takes the text only if strtod uses all of it: "12px" stops at the p and is refused. errno is
// cleared first because strtod sets it on overflow but does not reset it on success. "inf" and
// "nan" do parse, hence the test for a finite value.
double Number(const std::string& option, const std::string& text) {
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(value)) {
        throw UsageError(option + " needs a number, not '" + text + "'");
    }
    return value;
}

} // namespace

int main(int argc, char** argv) {
    std::string truthPath;
    std::string tracksPath;
    qvscore::TrackFrames frames;
    double iou = 0.3;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string option = argv[i];
            // Tested before the check for a following value, since help takes none. It ends the
            // run at once, so options after it are not looked at.
            if (option == "--help" || option == "-h") {
                std::fputs(kHelp, stdout);
                return 0;
            }
            // All other options take a value, so a last argument standing alone is a mistake:
            // "--iou" gets "needs a value", a stray "abc" gets "unknown argument". rfind from
            // position 0 tests for the leading dashes.
            if (i + 1 >= argc) {
                throw UsageError(option.rfind("--", 0) == 0 ? option + " needs a value"
                                                            : "unknown argument '" + option + "'");
            }
            const std::string value = argv[++i];
            if (option == "--truth") {
                truthPath = value;
            } else if (option == "--tracks") {
                tracksPath = value;
            } else if (option == "--size") {
                // Without an x both sides become 0 and fail the range check below, which gives the
                // message with the expected form. "768x576" splits into 768 and 576, while "768x"
                // already fails in Number on the empty half.
                const size_t x = value.find('x');
                const double width =
                    x == std::string::npos ? 0.0 : Number(option, value.substr(0, x));
                const double height =
                    x == std::string::npos ? 0.0 : Number(option, value.substr(x + 1));
                // The limits keep the casts to int in range, and the comparison with floor refuses
                // fractions such as 768.5. As a given width is at least 1, a width of 0 can mean
                // below that --size is absent.
                if (width < 1.0 || height < 1.0 || width > 65536.0 || height > 65536.0 ||
                    width != std::floor(width) || height != std::floor(height)) {
                    throw UsageError("--size needs WIDTHxHEIGHT in pixels, such as 768x576, not '" +
                                     value + "'");
                }
                frames.width = static_cast<int>(width);
                frames.height = static_cast<int>(height);
            } else if (option == "--first-frame") {
                const double first = Number(option, value);
                // Up to 1e12 a double holds whole numbers exactly, so the cast to int64_t loses
                // nothing.
                if (first < 0.0 || first != std::floor(first) || first > 1e12) {
                    throw UsageError("--first-frame needs a frame number of 0 or more");
                }
                frames.firstFrame = static_cast<int64_t>(first);
            } else if (option == "--iou") {
                iou = Number(option, value);
                if (!(iou > 0.0 && iou <= 1.0)) {
                    throw UsageError("--iou needs a threshold above 0 and at most 1");
                }
            } else {
                throw UsageError("unknown option '" + option + "'");
            }
        }
        if (truthPath.empty() || tracksPath.empty() || frames.width == 0) {
            throw UsageError("--truth, --tracks and --size are needed");
        }
        // Both maps must use source frame numbers as keys: the reader shifts the tracks by
        // firstFrame, and ScoreTracks throws if an annotated frame then has no entry.
        const qvscore::FrameBoxes truth = qvscore::ReadTruthFile(truthPath);
        const qvscore::FrameBoxes tracks = qvscore::ReadTracksFile(tracksPath, frames);
        const qvscore::Score s = qvscore::ScoreTracks(truth, tracks, iou);
        std::printf("frames %lld, truth boxes %lld, walkers %lld (%lld found)\n",
                    static_cast<long long>(s.frames), static_cast<long long>(s.truthBoxes),
                    static_cast<long long>(s.walkers), static_cast<long long>(s.walkersFound));
        std::printf("recall@%.2f %.3f  false positives %lld  id switches %lld  misses %lld  "
                    "MOTA %.3f  ids per walker %.2f\n",
                    iou, s.Recall(), static_cast<long long>(s.falsePositives),
                    static_cast<long long>(s.idSwitches), static_cast<long long>(s.misses),
                    s.Mota(), s.idsPerWalker);
        return 0;
    } catch (const UsageError& error) {
        // This handler must come before the one for std::exception, which is also a base of
        // UsageError and would otherwise take it.
        std::fprintf(stderr, "qv-score: %s\nTry 'qv-score --help'.\n", error.what());
        return 2;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "qv-score: %s\n", error.what());
        return 1;
    }
}
