// What the host does to pixels, seen through the pass-through module: pictures come back as
// they went in (premultiplied on the way in, un-premultiplied on the way out, right way up),
// alpha survives a .mov, a padded input texture changes nothing, --set reaches the module,
// and the GL state is as the host left it after every frame.

#include "tests/render/render_test_support.h"
#include "tools/qv-render/clip_reader.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace rendertest {
namespace {

// Nearly every test here makes clips in a temporary folder or takes the built-in clip, runs
// qv-render as a separate process, then decodes the files it wrote and checks pixels, sizes, sound
// or messages. Expected values come from the input or from arithmetic on the layout, so a change
// to margins, rounding or messages in qv-render shows up here. The exit status is checked before
// the decoded output is judged, with the program's own output as the failure text. Two tables of
// cases drive the fidelity and fitting tests, and FitInside alone is called directly, without a
// render.
constexpr int kWidth = 64;
constexpr int kHeight = 36;

struct FidelityCase {
    const char* name;
    bool withAlpha;
    const char* output;
    // Extra command-line options for this case, placed ahead of the input and output paths.
    std::vector<std::string> options;
};

class PassThroughFidelity : public ::testing::TestWithParam<FidelityCase> {};

// With the pass-through module, any difference beyond the premultiplying cost comes from the
// host's path or the file formats. The frames carry a ramp each way and a moving square, so a
// flip, a shift or a swapped frame fails the comparison.
TEST_P(PassThroughFidelity, PicturesComeBackAsTheyWentIn) {
    const FidelityCase& c = GetParam();
    TempFolder folder;
    const std::vector<hostkit::Picture> pictures = TestPictures(kWidth, kHeight, 3, c.withAlpha);
    const std::string input = folder.File("in_%02d.png");
    WritePngSequence(input, pictures);
    std::vector<std::string> arguments = {"--quiet", "--module", kPassThroughModule};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(input);
    arguments.push_back(folder.File(c.output));
    const RunResult run = RunQvRender(arguments);
    ASSERT_EQ(run.status, 0) << run.output;

    const DecodedClip out = DecodeClip(folder.File(c.output));
    // Must stop the test on a mismatch, because the loop below indexes the decoded frames by the
    // input's count.
    ASSERT_EQ(out.frames.size(), pictures.size());
    // Checked one way only: an opaque case does not demand that the output lack an alpha channel.
    if (c.withAlpha) {
        EXPECT_TRUE(out.hasAlpha) << "the output format dropped alpha";
    }
    for (size_t i = 0; i < pictures.size(); ++i) {
        // The tolerance widens as alpha falls: at alpha 51 a colour may be off by 255 / 102 + 1 =
        // 3.5 levels, while alpha itself must match exactly.
        EXPECT_TRUE(SameAfterPremultiplying(pictures[i], out.frames[i].picture)) << "frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, PassThroughFidelity,
    ::testing::Values(FidelityCase{"OpaquePngSequence", false, "out_%02d.png", {}},
                      FidelityCase{"AlphaPngSequence", true, "out_%02d.png", {}},
                      FidelityCase{"AlphaSurvivesMov", true, "out.mov", {}},
                      FidelityCase{"PaddedInputTexture", true, "out_%02d.png", {"--pad", "13"}},
                      FidelityCase{"UnitGainIsExact", true, "out.mov", {"--set", "Gain=1"}}),
    [](const auto& test) { return std::string(test.param.name); });

// Opaque input keeps premultiplying out of the sum, so the gain alone accounts for the change in
// colour.
TEST(PassThroughParameters, SetReachesTheModule) {
    TempFolder folder;
    const std::string input = folder.File("in_%02d.png");
    WritePngSequence(input, TestPictures(kWidth, kHeight, 1, false));
    const RunResult run = RunQvRender({"--quiet", "--module", kPassThroughModule, "--set",
                                       "Gain=0.5", input, folder.File("out_%02d.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    // TestPicture for frame 0 rebuilds the one picture that TestPictures wrote, so the input need
    // not be read back.
    const hostkit::Picture in = TestPicture(kWidth, kHeight, 0, false);
    const hostkit::Picture out = DecodeClip(folder.File("out_%02d.png")).frames.at(0).picture;
    ASSERT_EQ(out.rgba.size(), in.rgba.size());
    for (size_t i = 0; i < in.rgba.size(); ++i) {
        // Every fourth byte is alpha and must stay as it was. Colour is halved, rounding up: 201
        // gives 101 and 200 gives 100. The tolerance of 1 allows the other rounding.
        const int expected = i % 4 == 3 ? in.rgba[i] : (in.rgba[i] + 1) / 2;
        ASSERT_NEAR(out.rgba[i], expected, 1) << "byte " << i;
    }
}

TEST(PassThroughParameters, RampGoesFromFirstToLastFrame) {
    TempFolder folder;
    const std::string input = folder.File("in_%02d.png");
    // White makes the gain readable straight from a byte: 255 times the gain. As the picture is
    // uniform, one byte per frame is enough.
    hostkit::Picture white;
    white.Resize(16, 16);
    std::fill(white.rgba.begin(), white.rgba.end(), 255);
    WritePngSequence(input, std::vector<hostkit::Picture>(5, white));
    const RunResult run = RunQvRender({"--quiet", "--module", kPassThroughModule, "--set",
                                       "Gain=0..1", input, folder.File("out_%02d.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedClip out = DecodeClip(folder.File("out_%02d.png"));
    ASSERT_EQ(out.frames.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        // Dividing by 4, one less than the frame count, puts both ends of the ramp on real frames:
        // 0, 63.75, 127.5, 191.25 and 255.
        EXPECT_NEAR(out.frames[i].picture.rgba[0], 255.0 * static_cast<double>(i) / 4.0, 1.0)
            << "frame " << i;
    }
}

// No input is named, so the lone path is the output and the frames come from the built-in clip.
// The exit status carries the verdict of --check-gl-state.
TEST(GlState, UnchangedAfterEveryFrameOfThePassThrough) {
    TempFolder folder;
    const RunResult run =
        RunQvRender({"--quiet", "--check-gl-state", "--module", kPassThroughModule, "--size",
                     "64x36", "--frames", "3", folder.File("out.mov")});
    EXPECT_EQ(run.status, 0) << run.output;
}

// The counterpart of the test above: it shows that the check does fail a run when a module changes
// the state.
TEST(GlState, AProgramLeftBoundIsReported) {
    TempFolder folder;
    const RunResult run = RunQvRender({"--quiet", "--check-gl-state", "--module", kLeakyStateModule,
                                       "--size", "64x36", "--frames", "3", folder.File("out.mov")});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find("left GL state changed after frame 1"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("program is "), std::string::npos) << run.output;
    // A failed render must leave nothing behind, not even a partial out.mov or a hidden file.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

TEST(BuiltInClip, SameSeedSameFramesOtherSeedOtherFrames) {
    TempFolder folder;
    // EXPECT rather than ASSERT inside the lambda, since ASSERT returns without a value and this
    // lambda returns a clip.
    auto render = [&](const std::string& seed, const std::string& name) {
        const RunResult run =
            RunQvRender({"--quiet", "--module", kPassThroughModule, "--size", "64x36", "--frames",
                         "3", "--seed", seed, folder.File(name)});
        EXPECT_EQ(run.status, 0) << run.output;
        return DecodeClip(folder.File(name));
    };
    const DecodedClip first = render("7", "a.mov");
    const DecodedClip again = render("7", "b.mov");
    const DecodedClip other = render("8", "c.mov");
    ASSERT_EQ(first.frames.size(), 3u);
    ASSERT_EQ(again.frames.size(), 3u);
    ASSERT_EQ(other.frames.size(), 3u);
    // Zero tolerance: the same seed must repeat to the byte, through drawing, encoding and
    // decoding. The last frame is used, so that any drift over time has had a chance to show.
    EXPECT_EQ(MaxDifference(first.frames[2].picture, again.frames[2].picture), 0);
    EXPECT_GT(MaxDifference(first.frames[2].picture, other.frames[2].picture), 0);
    EXPECT_GT(MaxDifference(first.frames[0].picture, first.frames[2].picture), 0)
        << "the clip should move";
}

TEST(BuiltInClip, HasAnOpaqueFigureOverAHalfTransparentBackground) {
    TempFolder folder;
    const RunResult run = RunQvRender({"--quiet", "--module", kPassThroughModule, "--size",
                                       "160x90", "--frames", "1", folder.File("out.mov")});
    ASSERT_EQ(run.status, 0) << run.output;
    const hostkit::Picture picture = DecodeClip(folder.File("out.mov")).frames.at(0).picture;
    int opaque = 0;
    int translucent = 0;
    int soft = 0;
    // Starts at 3 and steps by 4 to visit the alpha bytes alone.
    for (size_t i = 3; i < picture.rgba.size(); i += 4) {
        const int alpha = picture.rgba[i];
        // Each comparison adds 0 or 1. The three ranges do not overlap, and a fully transparent
        // pixel falls in none of them.
        opaque += alpha == 255;
        translucent += alpha > 0 && alpha < 64;
        soft += alpha >= 64 && alpha < 255;
    }
    EXPECT_GT(opaque, 100) << "figure and shapes";
    // More than half of the 14400 pixels, that is over 7200, must have an alpha from 1 to 63.
    EXPECT_GT(translucent, 160 * 90 / 2) << "background";
    EXPECT_GT(soft, 20) << "the figure's soft edge";
}

TEST(ContactSheet, GridOfThumbnailsWithTimes) {
    TempFolder folder;
    const RunResult run = RunQvRender({"--quiet", "--module", kPassThroughModule, "--size", "64x36",
                                       "--frames", "6", "--sheet", folder.File("sheet.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedClip sheet = DecodeClip(folder.File("sheet.png"));
    ASSERT_EQ(sheet.frames.size(), 1u);
    // Six frames: four columns, two rows, 64x36 thumbnails with a label strip under each.
    EXPECT_EQ(sheet.width, 8 + 4 * (64 + 8));
    // A margin of 8, then 54 for each row (36 of picture and 18 of label), gives 116. Across, 8 +
    // 4 × 72 gives 296.
    EXPECT_EQ(sheet.height, 8 + 2 * (36 + 18));
    // With --sheet and no output path, the sheet is the only file written.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"sheet.png"});
}

TEST(ContactSheet, AsJpegWithTheFramesAsked) {
    TempFolder folder;
    auto render = [&](const std::string& name) {
        const RunResult run =
            RunQvRender({"--quiet", "--module", kPassThroughModule, "--size", "64x36", "--frames",
                         "6", "--sheet-frames", "3", "--sheet", folder.File(name)});
        EXPECT_EQ(run.status, 0) << run.output;
        return DecodeClip(folder.File(name));
    };
    const DecodedClip png = render("sheet.png");
    const DecodedClip jpeg = render("sheet.jpg");
    ASSERT_EQ(png.frames.size(), 1u);
    ASSERT_EQ(jpeg.frames.size(), 1u);
    // Six frames are rendered but three are shown: 8 + 3 × 72 = 224 wide and 8 + 36 + 18 = 62
    // high.
    EXPECT_EQ(png.width, 8 + 3 * (64 + 8)) << "three frames, in one row";
    EXPECT_EQ(png.height, 8 + 36 + 18);
    // Equal sizes are required before the loop below, which walks both pixel arrays with one
    // index.
    ASSERT_EQ(jpeg.width, png.width);
    ASSERT_EQ(jpeg.height, png.height);
    // The same picture within what JPEG's rounding costs: on average well under 2 levels.
    double difference = 0.0;
    const auto& a = png.frames[0].picture.rgba;
    const auto& b = jpeg.frames[0].picture.rgba;
    for (size_t i = 0; i < a.size(); ++i) {
        // The bytes are promoted to int before subtracting, so a negative difference does not
        // wrap.
        difference += std::abs(a[i] - b[i]);
    }
    EXPECT_LT(difference / static_cast<double>(a.size()), 2.0);
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"sheet.jpg", "sheet.png"}));
}

// --size on a file: the picture keeps its shape between bars, unless --stretch.
struct FitCase {
    const char* name;
    int inWidth, inHeight;
    bool withAlpha;
    bool stretch;
    int left, top, width, height; // where the picture lands in the 64 x 64 output
};

class SizeOfAFile : public ::testing::TestWithParam<FitCase> {};

TEST_P(SizeOfAFile, KeepsThePicturesShapeUnlessStretched) {
    const FitCase& c = GetParam();
    TempFolder folder;
    hostkit::Picture white;
    white.Resize(c.inWidth, c.inHeight);
    std::fill(white.rgba.begin(), white.rgba.end(), 255);
    // PNG carries alpha; H.264 has none.
    const std::string input = folder.File(c.withAlpha ? "in_%02d.png" : "in.mp4");
    if (c.withAlpha) {
        // Two frames are written, but only the first one decoded is examined.
        WritePngSequence(input, {white, white});
    } else {
        WriteVideo(input, {white, white}, 25, 1);
    }
    std::vector<std::string> arguments = {"--quiet", "--module", kPassThroughModule,    "--size",
                                          "64x64",   input,      folder.File("out.mov")};
    if (c.stretch) {
        // Goes in at the front because the two paths must remain the last arguments.
        arguments.insert(arguments.begin(), "--stretch");
    }
    const RunResult run = RunQvRender(arguments);
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedClip out = DecodeClip(folder.File("out.mov"));
    ASSERT_FALSE(out.frames.empty());
    const hostkit::Picture& picture = out.frames[0].picture;
    ASSERT_EQ(picture.width, 64);
    ASSERT_EQ(picture.height, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            // The area is half open: with top 16 and height 32, rows 16 to 47 are picture, and
            // rows 15 and 48 are bars.
            const bool inside =
                x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
            const uint8_t* texel =
                &picture.rgba[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 4];
            const int expectedColour = inside ? 255 : 0;
            // Bars are opaque black when the input has no alpha and fully clear when it has.
            // Inside the picture alpha is 255 either way.
            const int expectedAlpha = inside || !c.withAlpha ? 255 : 0;
            ASSERT_NEAR(texel[0], expectedColour, 2) << "at " << x << ", " << y;
            ASSERT_NEAR(texel[3], expectedAlpha, 2) << "at " << x << ", " << y;
        }
    }
}

// Bars split the spare room evenly: 64 x 32 leaves (64 - 32) / 2 = 16 above and below, and 16 x 64
// leaves 24 on each side.
INSTANTIATE_TEST_SUITE_P(
    Fits, SizeOfAFile,
    ::testing::Values(FitCase{"WideBetweenBarsAboveAndBelow", 64, 32, false, false, 0, 16, 64, 32},
                      FitCase{"TallBetweenBarsLeftAndRight", 16, 64, false, false, 24, 0, 16, 64},
                      FitCase{"ClearBarsWhenTheInputHasAlpha", 64, 32, true, false, 0, 16, 64, 32},
                      FitCase{"StretchedFillsTheFrame", 64, 32, false, true, 0, 0, 64, 64}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(FitInside, CountsThePixelsShape) {
    using qvrender::FitInside;
    using qvrender::PictureArea;
    // 720 x 576 with 16:15 pixels shows as 768 x 576 (4:3): in 1280 x 720, 960 x 720.
    const PictureArea area = FitInside(720, 576, AVRational{16, 15}, 1280, 720);
    // Height is the limit: 720 / 576 = 1.25, and 768 × 1.25 = 960. Ignoring the pixel shape would
    // give 900.
    EXPECT_EQ(area.width, 960);
    EXPECT_EQ(area.height, 720);
    // Centred across: (1280 - 960) / 2 = 160.
    EXPECT_EQ(area.x, 160);
    EXPECT_EQ(area.y, 0);
}

// The input's audio: copied as it is where the output's container takes it, from --start on
// and no longer than the video; otherwise left out, and the summary says so.
TEST(InputAudio, CopiedInStepWithTheFrames) {
    TempFolder folder;
    // Fifty frames at 25 fps last 2 s, so the stretch from 0.4 s to 1.2 s lies well within the
    // input.
    WriteVideoWithRamp(folder.File("in.mov"), TestPictures(32, 18, 50, false), 25);
    const RunResult run = RunQvRender({"--module", kPassThroughModule, "--start", "0.4", "--frames",
                                       "20", folder.File("in.mov"), folder.File("out.mov")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("audio copied"), std::string::npos) << run.output;

    const DecodedAudio audio = AudioOf(folder.File("out.mov"));
    // The codec name must match the input's, and samples are filled in for PCM only, so the checks
    // below depend on it.
    ASSERT_EQ(audio.codec, "pcm_s16le");
    ASSERT_FALSE(audio.samples.empty());
    // Each sample tells where it came from: output time t holds the input's t + 0.4 s, to
    // within the millisecond the container's clock may round a packet's time to.
    const int64_t firstSample = std::llround(audio.firstTime * 48000.0);
    // 0.4 s is 19200 samples at 48 kHz, so sound starting at time 0 must begin with the value
    // 19200. The tolerance of 48 samples is one millisecond.
    EXPECT_NEAR(audio.samples.front(), (firstSample + 19200) % 30000, 48);
    // Sound from 0.4 s for the 20 frames' 0.8 s: whole packets, so within one of each end.
    EXPECT_LE(firstSample, 1024);
    // Where the sound ends on the output's clock: the first packet's time plus the length of all
    // samples. A full 0.8 s would be 38400 samples.
    const double end = audio.firstTime + static_cast<double>(audio.samples.size()) / 48000.0;
    EXPECT_NEAR(end, 0.8, 1024.0 / 48000.0);
}

TEST(InputAudio, LeftOutWhereTheContainerTakesNone) {
    TempFolder folder;
    WriteVideoWithRamp(folder.File("in.mov"), TestPictures(32, 18, 10, false), 25);
    const RunResult run = RunQvRender(
        {"--module", kPassThroughModule, folder.File("in.mov"), folder.File("out.mp4")});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the input's audio (pcm_s16le) left out: mp4 output does not "
                              "take it"),
              std::string::npos)
        << run.output;
    // An empty codec name means the file has no audio track. Leaving the sound out is not an
    // error: the run succeeds and all ten frames are there.
    EXPECT_EQ(AudioOf(folder.File("out.mp4")).codec, "");
    EXPECT_EQ(DecodeClip(folder.File("out.mp4")).frames.size(), 10u);
}

} // namespace
} // namespace rendertest
