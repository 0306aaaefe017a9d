// The command line: both option forms, file names in their places, and a clear word for
// each mistake.

#include "tools/qv-render/command_line.h"

#include <gtest/gtest.h>

namespace qvrender {
namespace {

// Mixes "--name value" and "--name=value" in a single command line, with the two file names after
// flags that take no value, so a flag that swallowed its neighbour would upset the input and
// output checks.
TEST(CommandLine, EveryOptionInBothForms) {
    const RenderOptions options = ParseCommandLine({"--size",
                                                    "640x360",
                                                    "--fps=30000/1001",
                                                    "--frames",
                                                    "12",
                                                    "--seconds=2.5",
                                                    "--start",
                                                    "1.5",
                                                    "--seed",
                                                    "9",
                                                    "--set",
                                                    "Mix=0",
                                                    "--set=Blob_Source=Bright",
                                                    "--module",
                                                    "m.so",
                                                    "--sheet=s.png",
                                                    "--pad",
                                                    "3",
                                                    "--quiet",
                                                    "--stats",
                                                    "--check-gl-state",
                                                    "in.mp4",
                                                    "out.mov"});
    EXPECT_EQ(options.clip.width, 640);
    EXPECT_EQ(options.clip.height, 360);
    // The rate stays a fraction, so 30000/1001 is kept exactly instead of as a rounded 29.97.
    EXPECT_EQ(options.clip.frameRate.num, 30000);
    EXPECT_EQ(options.clip.frameRate.den, 1001);
    EXPECT_EQ(options.clip.maxFrames, 12);
    EXPECT_DOUBLE_EQ(options.clip.maxSeconds, 2.5);
    EXPECT_DOUBLE_EQ(options.clip.start, 1.5);
    EXPECT_EQ(options.clip.seed, 9u);
    // Settings gather in the order given and remain unparsed text. In "--set=Blob_Source=Bright"
    // only the first '=' ends the option name; the second belongs to the value.
    EXPECT_EQ(options.settings, (std::vector<std::string>{"Mix=0", "Blob_Source=Bright"}));
    EXPECT_EQ(options.module, "m.so");
    EXPECT_EQ(options.sheet, "s.png");
    EXPECT_EQ(options.padding, 3);
    EXPECT_TRUE(options.quiet);
    EXPECT_TRUE(options.showStats);
    EXPECT_TRUE(options.checkGlState);
    EXPECT_EQ(options.input, "in.mp4");
    EXPECT_EQ(options.output, "out.mov");
}

// A lone file name is taken as the output, and the empty input stands for the built-in clip. With
// --live the same lone name is the input instead.
TEST(CommandLine, OneFileIsTheOutputOfTheBuiltInClip) {
    const RenderOptions options = ParseCommandLine({"out.mp4"});
    EXPECT_EQ(options.input, "");
    EXPECT_EQ(options.output, "out.mp4");
}

// A contact sheet counts as something to produce, so the error for naming no output does not
// apply.
TEST(CommandLine, SheetAloneNeedsNoOutput) {
    const RenderOptions options = ParseCommandLine({"--sheet", "look.png"});
    EXPECT_EQ(options.output, "");
    EXPECT_EQ(options.sheet, "look.png");
}

// Both requests must parse without a file name, where a plain render would be refused. The help
// text is searched for the ranged form of --set so that this form stays documented.
TEST(CommandLine, ListingAndHelpNeedNoFiles) {
    EXPECT_TRUE(ParseCommandLine({"--list-params"}).listParams);
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_NE(HelpText().find("--set NAME=A..B"), std::string::npos);
}

// With --live the single file name lands in input and output stays empty; what is shown is kept
// through --record. Three command lines cover a capture device, a file and the built-in clip.
TEST(CommandLine, LiveTakesOneInputOrNoneAndItsOwnOptions) {
    const RenderOptions camera = ParseCommandLine(
        {"--live", "--fullscreen", "1", "--record", "show.mp4", "--slots", "presets",
         "--input-format", "mjpeg", "--input-size=1280x720", "--input-fps", "30", "/dev/video0"});
    EXPECT_TRUE(camera.live);
    EXPECT_EQ(camera.fullscreen, 1);
    EXPECT_EQ(camera.record, "show.mp4");
    EXPECT_EQ(camera.slots, "presets");
    // The capture settings are held as text, unlike --size and --fps, which become numbers. The
    // text can still be checked while parsing: a later case expects an --input-fps of 'many' to be
    // refused.
    EXPECT_EQ(camera.capture.pixelFormat, "mjpeg");
    EXPECT_EQ(camera.capture.size, "1280x720");
    EXPECT_EQ(camera.capture.frameRate, "30");
    EXPECT_EQ(camera.input, "/dev/video0");
    EXPECT_EQ(camera.output, "");

    // The monitor is optional: a file name after --fullscreen is the input.
    const RenderOptions clip = ParseCommandLine({"--live", "--fullscreen", "clip.mp4"});
    // Without a number the monitor defaults to 0, and "clip.mp4" must not be consumed as the
    // option's value.
    EXPECT_EQ(clip.fullscreen, 0);
    EXPECT_EQ(clip.input, "clip.mp4");
    const RenderOptions builtIn = ParseCommandLine({"--live"});
    // -1 records that --fullscreen was not given, which keeps it apart from monitor 0. The command
    // line itself refuses -1, so a user cannot enter this value as a monitor number.
    EXPECT_EQ(builtIn.fullscreen, -1);
    EXPECT_EQ(builtIn.input, "");
}

// Arguments that must be refused, with the complete message expected for them.
struct MistakeCase {
    const char* name;
    std::vector<std::string> arguments;
    const char* message;
};

class CommandLineMistakes : public ::testing::TestWithParam<MistakeCase> {};

// The error must be a UsageError and its text must match in full, so rewording a message means
// changing its case too. If parsing succeeds, FAIL ends the test; an exception of another type is
// not caught here and GoogleTest reports it as a failure.
TEST_P(CommandLineMistakes, AreUsageErrors) {
    const MistakeCase& c = GetParam();
    try {
        ParseCommandLine(c.arguments);
        FAIL() << "accepted";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), c.message);
    }
}

// Most cases hold a single mistake, with the rest of the line kept valid so that no other
// complaint can come first: SheetFramesZero supplies --sheet, InputFpsNotARate supplies --live,
// and SizeTooSmall has an acceptable height so that the message names the width. FlagWithValue
// expects the option's name without "=yes". NoSuchMonitorNumber attaches its value with '=', which
// ties -1 to the option although the number is optional. The last case leaves out every kind of
// output, and its message lists the three ways to name one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineMistakes,
    ::testing::Values(
        MistakeCase{"SizeWithoutX",
                    {"--size", "640", "o.mp4"},
                    "--size needs WIDTHxHEIGHT such as 1280x720, not '640'"},
        MistakeCase{"SizeTooSmall",
                    {"--size", "1x36", "o.mp4"},
                    "--size width needs a whole number from 2 to 16384, not '1'"},
        MistakeCase{"FpsNotARate",
                    {"--fps", "fast", "o.mp4"},
                    "--fps needs a frame rate such as 30, 29.97 or 30000/1001, not 'fast'"},
        MistakeCase{"FramesZero",
                    {"--frames", "0", "o.mp4"},
                    "--frames needs a whole number from 1 to 100000000, not '0'"},
        MistakeCase{"NegativeStart",
                    {"--start", "-1", "o.mp4"},
                    "--start needs a number of 0 or more, not '-1'"},
        MistakeCase{"ZeroSeconds",
                    {"--seconds", "0", "o.mp4"},
                    "--seconds needs a number above 0, not '0'"},
        MistakeCase{"MissingValue", {"o.mp4", "--set"}, "--set needs a value"},
        MistakeCase{"SheetFramesWithoutSheet",
                    {"--sheet-frames", "3", "o.mp4"},
                    "--sheet-frames needs --sheet FILE"},
        MistakeCase{"SheetFramesZero",
                    {"--sheet-frames", "0", "--sheet", "s.png"},
                    "--sheet-frames needs a whole number from 1 to 100, not '0'"},
        MistakeCase{"MarkdownAlone",
                    {"--markdown", "o.mp4"},
                    "--markdown only changes how --list-params prints"},
        MistakeCase{"UnknownOption", {"--speed", "2", "o.mp4"}, "unknown option --speed"},
        MistakeCase{"FlagWithValue", {"--quiet=yes", "o.mp4"}, "unknown option --quiet"},
        MistakeCase{
            "ThreeFiles", {"a.mp4", "b.mp4", "c.mp4"}, "too many file names: give [INPUT] OUTPUT"},
        MistakeCase{"LiveOptionWithoutLive",
                    {"--input-size", "640x480", "o.mp4"},
                    "--input-size is for playing live: add --live"},
        MistakeCase{"FileOptionLive",
                    {"--live", "--sheet", "s.png"},
                    "--sheet is for rendering files, not --live"},
        MistakeCase{"LiveWithAnOutput",
                    {"--live", "in.mp4", "out.mp4"},
                    "--live plays one INPUT (or the built-in clip without one); to keep what it "
                    "shows, add --record FILE"},
        MistakeCase{"InputFpsNotARate",
                    {"--live", "--input-fps", "many"},
                    "--input-fps needs a frame rate such as 30, 29.97 or 30000/1001, not 'many'"},
        MistakeCase{"NoSuchMonitorNumber",
                    {"--live", "--fullscreen=-1"},
                    "--fullscreen needs a whole number from 0 to 63, not '-1'"},
        MistakeCase{"NoOutput",
                    {"--frames", "3"},
                    "name an output file (or a contact sheet with --sheet FILE, or a tracks file "
                    "with --tracks FILE)"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace qvrender
