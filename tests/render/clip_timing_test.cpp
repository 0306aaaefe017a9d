// qv-render end to end through the pass-through module: what comes out has the frames, size
// and timing of what went in, in every container, and the clip options cut and resample it.

#include "tests/render/render_test_support.h"

#include <gtest/gtest.h>

namespace rendertest {
namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 36;

// One conversion to try. The name becomes the test's suffix, and a '%' in a file name marks a
// numbered picture sequence instead of a video.
struct ContainerCase {
    const char* name;
    const char* input;  // file name in the test's folder
    const char* output; // likewise
    int fpsNum;
    int fpsDen;
    int frames;
    bool outputHasTimes; // a sequence of files keeps no times
};

class ContainerRoundTrip : public ::testing::TestWithParam<ContainerCase> {};

// Writes the input, renders it through the pass-through module, then decodes both files with the
// same reader. Output times are compared with the decoded input's rather than with i / fps, so
// whatever rounding the input container applied to its times is part of the expectation.
TEST_P(ContainerRoundTrip, OutputHasTheInputsFramesSizeAndTiming) {
    const ContainerCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File(c.input);
    // Only the video branch passes the case's frame rate to the writer; a picture sequence is
    // written without one.
    if (std::string(c.input).find('%') != std::string::npos) {
        WritePngSequence(input, TestPictures(kWidth, kHeight, c.frames, false));
    } else {
        WriteVideo(input, TestPictures(kWidth, kHeight, c.frames, false), c.fpsNum, c.fpsDen);
    }
    const RunResult run =
        RunQvRender({"--quiet", "--module", kPassThroughModule, input, folder.File(c.output)});
    ASSERT_EQ(run.status, 0) << run.output;

    const DecodedClip in = DecodeClip(input);
    const DecodedClip out = DecodeClip(folder.File(c.output));
    ASSERT_EQ(in.frames.size(), static_cast<size_t>(c.frames));
    // Has to be an ASSERT: the loop below indexes the output's frames by the input's count.
    ASSERT_EQ(out.frames.size(), in.frames.size());
    EXPECT_EQ(out.width, kWidth);
    EXPECT_EQ(out.height, kHeight);
    // With outputHasTimes false the condition fails at once, so a picture sequence is checked for
    // count and size alone.
    for (size_t i = 0; i < in.frames.size() && c.outputHasTimes; ++i) {
        // A millisecond leaves room for container time bases but not for a slipped frame, which
        // would be about 33 ms even at the highest rate used here.
        EXPECT_NEAR(out.frames[i].time, in.frames[i].time, 1e-3) << "frame " << i;
    }
}

// The cases cover video to video, pictures to video and video to pictures. 30000/1001 is there
// because its frame length, about 33.37 ms, is not a whole number of milliseconds. GoogleTest
// needs the generated names to be unique and free of punctuation.
INSTANTIATE_TEST_SUITE_P(
    Containers, ContainerRoundTrip,
    ::testing::Values(ContainerCase{"Mp4At24", "in.mp4", "out.mp4", 24, 1, 12, true},
                      ContainerCase{"MovAtNtscRate", "in.mov", "out.mov", 30000, 1001, 7, true},
                      ContainerCase{"PngSequenceToMp4", "in_%03d.png", "out.mp4", 25, 1, 6, true},
                      ContainerCase{"Mp4ToPngSequence", "in.mp4", "out_%04d.png", 30, 1, 5, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A set of clip options and what they must select. The length of inputFrames is also the expected
// number of output frames, and a repeated entry means that an input frame is shown again.
struct WindowCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<int> inputFrames; // which input frame each output frame shows
    double firstTime;
    double frameStep;
};

class ClipWindow : public ::testing::TestWithParam<WindowCase> {};

// The input: 24 frames at 24 fps, each different, as a lossless sequence.
TEST_P(ClipWindow, StartSecondsFramesAndFpsPickTheRightFrames) {
    const WindowCase& c = GetParam();
    TempFolder folder;
    const std::vector<hostkit::Picture> pictures = TestPictures(kWidth, kHeight, 24, false);
    const std::string input = folder.File("in.mov");
    WriteVideo(input, pictures, 24, 1);
    std::vector<std::string> arguments = {"--quiet", "--module", kPassThroughModule};
    // The case's options go in ahead of the two file names, which stay last as input and then
    // output.
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    arguments.push_back(input);
    arguments.push_back(folder.File("out.mov"));
    const RunResult run = RunQvRender(arguments);
    ASSERT_EQ(run.status, 0) << run.output;

    const DecodedClip out = DecodeClip(folder.File("out.mov"));
    ASSERT_EQ(out.frames.size(), c.inputFrames.size());
    for (size_t i = 0; i < out.frames.size(); ++i) {
        // Compared with the pictures as generated, not with a decoded input, so zero difference
        // holds only if both .mov files and the render between them are lossless.
        EXPECT_EQ(
            MaxDifference(out.frames[i].picture, pictures[static_cast<size_t>(c.inputFrames[i])]),
            0)
            << "output frame " << i << " should show input frame " << c.inputFrames[i];
        // Times count from the start of the output: even the case that begins at 0.5 s of the
        // input expects its first frame at 0.
        EXPECT_NEAR(out.frames[i].time, c.firstTime + c.frameStep * static_cast<double>(i), 1e-3);
    }
}

// Starting at 0.5 s of a 24 fps input means frame 12, and 0.25 s is 6 frames, so 12 to 17. At 12
// fps output frame i falls on input frame 2i. At 48 fps it falls on i / 2 rounded down, giving 0,
// 0, 1, 1, 2, with no blending between neighbours.
INSTANTIATE_TEST_SUITE_P(
    Windows, ClipWindow,
    ::testing::Values(
        WindowCase{"Frames", {"--frames", "3"}, {0, 1, 2}, 0.0, 1.0 / 24},
        WindowCase{"StartAndSeconds",
                   {"--start", "0.5", "--seconds", "0.25"},
                   {12, 13, 14, 15, 16, 17},
                   0.0,
                   1.0 / 24},
        WindowCase{
            "HalfTheFrameRate", {"--fps", "12", "--frames", "4"}, {0, 2, 4, 6}, 0.0, 1.0 / 12},
        WindowCase{"DoubleTheFrameRate",
                   {"--fps", "48", "--frames", "5"},
                   {0, 0, 1, 1, 2},
                   0.0,
                   1.0 / 48}),
    [](const auto& test) { return std::string(test.param.name); });

// 32x18 is exactly half of 64x36 in both directions, so the shape of the picture is unchanged.
// Input and output are both numbered sequences, and both frames must survive the resize.
TEST(ClipSize, SizeScalesTheInput) {
    TempFolder folder;
    const std::string input = folder.File("in_%02d.png");
    WritePngSequence(input, TestPictures(kWidth, kHeight, 2, false));
    const RunResult run = RunQvRender({"--quiet", "--module", kPassThroughModule, "--size", "32x18",
                                       input, folder.File("out_%02d.png")});
    ASSERT_EQ(run.status, 0) << run.output;
    const DecodedClip out = DecodeClip(folder.File("out_%02d.png"));
    ASSERT_EQ(out.frames.size(), 2u);
    EXPECT_EQ(out.width, 32);
    EXPECT_EQ(out.height, 18);
}

} // namespace
} // namespace rendertest
