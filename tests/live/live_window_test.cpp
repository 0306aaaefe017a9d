// qv-render --live in a real window on a real X server (Xvfb), drawn by Mesa: what the window
// shows against a file render of the same frame, a key changing a parameter, input slower and
// faster than the display, and every way to end it.
//
// The pictures are stills: on a still input the effect settles into one picture (its boxes
// stop easing within 30 frames, and nothing else moves), so the window, after it has played a
// while, must show what a file render of the still's 40th frame shows. The tests wait for
// that by looking again until it is so, with a deadline far beyond any slow machine, rather
// than by counting time.

#include "tests/live/live_process.h"
#include "tests/live/x_display.h"
#include "tests/render/render_test_support.h"
#include "tools/qv-render/output_target.h"
#include "tools/qv-render/still_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <fstream>
#include <iterator>
#include <thread>

namespace {

using livetest::Count;
using livetest::LiveProcess;
using rendertest::TempFolder;

constexpr int kWidth = 160;
constexpr int kHeight = 90;
constexpr double kDeadline = 60.0; // seconds for anything that must happen at all
// Past this frame a still's render no longer changes (boxes ease in over about 30 frames).
constexpr int kSettledFrames = 40;

// A still with a bright block, so that Blob_Source=Bright finds a blob and labels it.
hostkit::Picture Still() {
    hostkit::Picture picture = rendertest::TestPicture(kWidth, kHeight, 0, false);
    for (int y = 30; y < 50; ++y) {
        for (int x = 60; x < 90; ++x) {
            std::fill(picture.Row(y) + x * 4, picture.Row(y) + x * 4 + 4, 255);
        }
    }
    return picture;
}

// What a file render of the still shows at its 40th frame, with these settings.
hostkit::Picture FileRender(const TempFolder& folder, const std::vector<std::string>& settings) {
    const std::string still = folder.File("still.png");
    const std::string frames = folder.File("render-%04d.png");
    std::vector<std::string> arguments = {
        "--quiet", "--overwrite", "--frames", std::to_string(kSettledFrames), "--fps", "25"};
    for (const auto& setting : settings) {
        arguments.insert(arguments.end(), {"--set", setting});
    }
    // A sequence of the same still, so that the file render has as many frames to settle.
    std::vector<hostkit::Picture> copies(kSettledFrames, Still());
    rendertest::WritePngSequence(folder.File("still-%04d.png"), copies);
    arguments.insert(arguments.end(), {folder.File("still-%04d.png"), frames});
    const rendertest::RunResult result = rendertest::RunQvRender(arguments);
    EXPECT_EQ(result.status, 0) << result.output;
    return rendertest::DecodeClip(frames).frames.back().picture;
}

// The colour a window shows for a straight-alpha picture: composited over black.
hostkit::Picture OverBlack(const hostkit::Picture& picture) {
    hostkit::Picture shown = picture;
    for (size_t i = 0; i < shown.rgba.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c) {
            shown.rgba[i + c] =
                static_cast<uint8_t>((shown.rgba[i + c] * shown.rgba[i + 3] + 127) / 255);
        }
        shown.rgba[i + 3] = 255;
    }
    return shown;
}

// The window and the file render run the same shader on the same premultiplied input in the
// same Mesa, so the effect's pixels agree bit for bit; the file's PNG holds them
// un-premultiplied, and premultiplying them back is off by at most one level. The window's
// 24-bit visual takes 8-bit colour as it is. One level more for the rounding of the
// composite over black.
constexpr int kTolerance = 2;

// The input texture sampled linearly across a viewport twice its size, as GL does: each
// pixel's centre between the four nearest texel centres, clamped at the edges.
hostkit::Picture TwiceAsLarge(const hostkit::Picture& picture) {
    hostkit::Picture large;
    large.Resize(picture.width * 2, picture.height * 2);
    auto at = [&](int x, int y, int c) {
        x = std::clamp(x, 0, picture.width - 1);
        y = std::clamp(y, 0, picture.height - 1);
        return static_cast<double>(picture.Row(y)[x * 4 + c]);
    };
    for (int y = 0; y < large.height; ++y) {
        for (int x = 0; x < large.width; ++x) {
            const double u = (x + 0.5) / 2.0 - 0.5;
            const double v = (y + 0.5) / 2.0 - 0.5;
            const int x0 = static_cast<int>(std::floor(u));
            const int y0 = static_cast<int>(std::floor(v));
            const double fx = u - x0;
            const double fy = v - y0;
            for (int c = 0; c < 4; ++c) {
                const double value =
                    (at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
                    (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy;
                large.Row(y)[x * 4 + c] = static_cast<uint8_t>(std::lround(value));
            }
        }
    }
    return large;
}

// Mesa's linear filter weighs texels with 8-bit fractions, and the fine blue pattern of the
// test picture changes by up to 200 levels from one texel to the next: a weight off by 1/256
// moves such a pixel by one level, and rounding adds another.
constexpr int kResampledTolerance = 3;

// Screenshots until the window shows `expected` within the tolerance; the last difference.
int WaitToShow(unsigned long window, const hostkit::Picture& expected, int tolerance = kTolerance) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int difference = 256;
    while (std::chrono::steady_clock::now() < until) {
        difference = rendertest::MaxDifference(livetest::Screenshot(window), expected);
        if (difference <= tolerance) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return difference;
}

class LiveWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("FX_WARMUP", "0", 1);
        qvrender::WriteStillImage(Still(), folder.File("still.png"),
                                  qvrender::ExistingFile::kRefuse);
    }
    // The player on the still, with its slots in the test's folder.
    std::vector<std::string> Play(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), {"--live", "--slots", folder.File("slots")});
        arguments.push_back(folder.File("still.png"));
        return arguments;
    }
    TempFolder folder;
};

TEST_F(LiveWindow, ShowsRecordsAndSnapsWhatAFileRenderOfTheSameFrameShows) {
    const std::vector<std::string> settings = {"Blob_Source=Bright"};
    const hostkit::Picture expected = OverBlack(FileRender(folder, settings));
    LiveProcess player(Play({"--set", settings[0], "--record", folder.File("shown.mov")}),
                       folder.Path());
    const unsigned long window = livetest::WaitForWindow(player.Id(), kDeadline);
    ASSERT_NE(window, 0u) << player.Output();
    livetest::PressKeys(window, "h"); // the overlay off: the effect's picture alone
    EXPECT_LE(WaitToShow(window, expected), kTolerance) << player.Output();

    livetest::PressKeys(window, "s");
    livetest::AskToClose(window);
    ASSERT_EQ(player.Wait(kDeadline), 0) << player.Output();
    EXPECT_NE(player.Output().find("snapshot qv-live-0001.png"), std::string::npos)
        << player.Output();
    EXPECT_TRUE(rendertest::SameAfterPremultiplying(
        expected,
        OverBlack(rendertest::DecodeClip(folder.File("qv-live-0001.png")).frames[0].picture)));
    const rendertest::DecodedClip recorded = rendertest::DecodeClip(folder.File("shown.mov"));
    ASSERT_FALSE(recorded.frames.empty());
    EXPECT_EQ(static_cast<long long>(recorded.frames.size()),
              Count(player.Output(), "frames shown"));
    EXPECT_LE(rendertest::MaxDifference(OverBlack(recorded.frames.back().picture), expected),
              kTolerance);
}

// Mix is the 11th parameter: 0 shows the input itself (exactly), 1 the whole effect. Ten Tabs from
// the first parameter choose it, and ten arrows up move it by ten twentieths of its range.
TEST_F(LiveWindow, KeysChangeTheChosenParameterAndThePictureFollows) {
    const hostkit::Picture halfway =
        OverBlack(FileRender(folder, {"Blob_Source=Bright", "Mix=0.5"}));
    LiveProcess player(Play({"--set", "Blob_Source=Bright", "--set", "Mix=0"}), folder.Path());
    const unsigned long window = livetest::WaitForWindow(player.Id(), kDeadline);
    ASSERT_NE(window, 0u) << player.Output();
    livetest::PressKeys(window, "h");
    EXPECT_LE(WaitToShow(window, OverBlack(Still())), kTolerance);
    // A larger window is a larger viewport: the effect draws the input over all of it.
    livetest::Resize(window, 2 * kWidth, 2 * kHeight);
    EXPECT_LE(WaitToShow(window, TwiceAsLarge(OverBlack(Still())), kResampledTolerance),
              kResampledTolerance);
    livetest::Resize(window, kWidth, kHeight);
    livetest::PressKeys(window, "Tab Tab Tab Tab Tab Tab Tab Tab Tab Tab Up Up Up Up Up Up Up "
                                "Up Up Up ctrl+4");
    EXPECT_LE(WaitToShow(window, halfway), kTolerance) << player.Output();
    livetest::PressKeys(window, "q");
    ASSERT_EQ(player.Wait(kDeadline), 0) << player.Output();
    // The value the keys made is what the slot keeps.
    std::ifstream slot(folder.File("slots/slot-4.txt"));
    std::string text((std::istreambuf_iterator<char>(slot)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("--set Mix=0.5"), std::string::npos) << text;
}

struct PaceCase {
    const char* name;
    std::vector<std::string> input; // arguments that name the input
    bool slower;                    // than the display: frames repeat; else they are dropped
};

class LivePace : public ::testing::TestWithParam<PaceCase> {
  protected:
    TempFolder folder;
};

// 5 fps, a still's worth of 32x18 frames; and a raw file read as fast as FFmpeg reads it.
void WriteInputs(const TempFolder& folder) {
    rendertest::WriteVideo(folder.File("slow.mov"), rendertest::TestPictures(32, 18, 10, false), 5,
                           1);
    std::ofstream raw(folder.File("fast.rgba"), std::ios::binary);
    const hostkit::Picture picture = rendertest::TestPicture(32, 18, 0, false);
    for (int i = 0; i < 2000; ++i) {
        raw.write(reinterpret_cast<const char*>(picture.rgba.data()),
                  static_cast<std::streamsize>(picture.rgba.size()));
    }
}

TEST_P(LivePace, SlowInputRepeatsFramesAndFastInputDropsAndCountsThem) {
    const PaceCase& pace = GetParam();
    WriteInputs(folder);
    // The pass-through effect: the display runs as fast as the window takes pictures.
    std::vector<std::string> arguments = {"--live", "--module", rendertest::kPassThroughModule,
                                          "--seconds", "2"};
    for (std::string argument : pace.input) {
        if (const auto at = argument.find("FOLDER"); at != std::string::npos) {
            argument.replace(at, 6, folder.Path());
        }
        arguments.push_back(argument);
    }
    LiveProcess player(arguments, folder.Path());
    ASSERT_EQ(player.Wait(kDeadline), 0) << player.Output();
    const std::string output = player.Output();
    const long long shown = Count(output, "frames shown");
    const long long input = Count(output, "frames (");
    const long long repeated = Count(output, "shown again");
    const long long dropped = Count(output, "dropped");
    ASSERT_GT(shown, 0) << output;
    if (pace.slower) {
        EXPECT_GT(repeated, 0) << output;
        EXPECT_LT(input, shown) << output;
    } else {
        EXPECT_GT(dropped, 0) << output;
    }
    // Every frame decoded was shown once, dropped, or is still waiting (two at most).
    const long long taken = shown - repeated;
    EXPECT_GE(input, taken + dropped) << output;
    EXPECT_LE(input, taken + dropped + 2) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, LivePace,
    ::testing::Values(PaceCase{"FileAtItsOwnRate", {"FOLDER/slow.mov"}, true},
                      // The capture path: FFmpeg's input layer plays the file at its own rate, as a
                      // camera delivers frames, and qv-render takes them as they come.
                      PaceCase{"DeviceInputAtItsOwnRate",
                               {"--input-device", "lavfi", "movie=FOLDER/slow.mov,realtime"},
                               true},
                      PaceCase{"DeviceInputFasterThanTheDisplay",
                               {"--input-device", "rawvideo", "--input-format", "rgba",
                                "--input-size", "32x18", "--input-fps", "25", "FOLDER/fast.rgba"},
                               false}),
    [](const auto& test) { return std::string(test.param.name); });

struct EndCase {
    const char* name;
    int how; // 0: the window closed, 1: SIGINT, 2: the Q key
};

class LiveEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(LiveEnd, ExitsCleanlyWithItsSummary) {
    TempFolder folder;
    setenv("FX_WARMUP", "0", 1);
    LiveProcess player({"--live", "--tracks", folder.File("tracks.jsonl")}, folder.Path());
    const unsigned long window = livetest::WaitForWindow(player.Id(), kDeadline);
    ASSERT_NE(window, 0u) << player.Output();
    switch (GetParam().how) {
    case 0:
        livetest::AskToClose(window);
        break;
    case 1:
        player.Signal(SIGINT);
        break;
    default:
        livetest::PressKeys(window, "q");
        break;
    }
    ASSERT_EQ(player.Wait(kDeadline), 0) << player.Output();
    EXPECT_NE(player.Output().find("qv-render: live "), std::string::npos) << player.Output();
    // The tracks file is named only when the player ends in order.
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"qv-render-output.txt", "tracks.jsonl"}));
}

INSTANTIATE_TEST_SUITE_P(Ways, LiveEnd,
                         ::testing::Values(EndCase{"WindowClosed", 0}, EndCase{"Interrupted", 1},
                                           EndCase{"QPressed", 2}),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace
