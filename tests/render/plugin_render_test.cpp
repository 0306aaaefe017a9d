// qv-render driving Quor Vantile itself: "Mix" 0 gives the input back, --set changes what
// the effect draws, an option chosen by label or by index is the same option, and the
// effect leaves the host's GL state as it found it.

#include "tests/render/render_test_support.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace rendertest {
namespace {

// Runs qv-render with the plugin's module and judges it by exit status, decoded frames and printed
// text. The fixture writes a small moving PNG sequence to a temporary folder, Render sends it
// through the plugin with the given options, and the tests compare the result with the input or
// with another run. The listing tests need no pictures: they read the printed table, once against
// the README. PNG is used on both sides, so a difference comes from the render and not from a
// lossy codec.
constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kFrames = 4;

// A lossless input sequence of moving pictures, and the effect's output for it.
class PluginRender : public ::testing::Test {
  protected:
    void SetUp() override {
        for (int i = 0; i < kFrames; ++i) {
            pictures.push_back(TestPicture(kWidth, kHeight, i, false));
        }
        input = folder.File("in_%02d.png");
        WritePngSequence(input, pictures);
    }

    // Renders through the plugin with extra options; the decoded frames, or none on failure.
    std::vector<DecodedFrame> Render(const std::vector<std::string>& options,
                                     const std::string& name) {
        std::vector<std::string> arguments = {"--quiet", "--module", kPluginModule};
        arguments.insert(arguments.end(), options.begin(), options.end());
        // The member is read at the time of the call, so a test can point input at another
        // sequence first, as the still-picture test does.
        arguments.push_back(input);
        // Renders within one test need different names, since an output that is already there is
        // refused without --overwrite.
        arguments.push_back(folder.File(name + "_%02d.png"));
        const RunResult run = RunQvRender(arguments);
        EXPECT_EQ(run.status, 0) << run.output;
        // The empty result makes the caller's size check stop the test before it reaches front()
        // or back().
        if (run.status != 0) {
            return {};
        }
        return DecodeClip(folder.File(name + "_%02d.png")).frames;
    }

    TempFolder folder;
    std::vector<hostkit::Picture> pictures;
    std::string input;
};

// All four inputs are the same picture, so nothing moves and Inertia can stay at its default,
// unlike in the dry render of the next test.
TEST_F(PluginRender, StillInputWithMixZeroComesBackUnchanged) {
    const std::string still = folder.File("still_%02d.png");
    WritePngSequence(still, std::vector<hostkit::Picture>(kFrames, pictures[0]));
    input = still;
    const auto frames = Render({"--set", "Mix=0"}, "mix0");
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    for (const DecodedFrame& frame : frames) {
        // One step of difference is allowed for rounding on the way through the GPU and back.
        EXPECT_LE(MaxDifference(frame.picture, pictures[0]), 1);
    }
}

TEST_F(PluginRender, SetChangesWhatTheEffectDraws) {
    // The inertia ride moves even the dry picture with a moving body: held still here.
    const auto dry = Render({"--set", "Mix=0", "--set", "Inertia=0"}, "dry");
    // Threshold goes down to 0.05, near the bottom of its range of 0.02 to 0.98.
    const auto wet =
        Render({"--set", "Mix=1", "--set", "Threshold=0.05", "--set", "Smear=1"}, "wet");
    ASSERT_EQ(dry.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(wet.size(), static_cast<size_t>(kFrames));
    EXPECT_LE(MaxDifference(dry.back().picture, pictures.back()), 1);
    // A difference above 16 is far beyond the single step allowed for rounding, so it has to come
    // from the drawing.
    EXPECT_GT(MaxDifference(wet.back().picture, pictures.back()), 16)
        << "with Mix 1 the effect's drawing should show";
}

// Only the ends are checked: the first frame must still be the input, and the last must show the
// effect. A ramp stuck at either end would fail one of the two.
TEST_F(PluginRender, RampFromDryToWet) {
    const auto frames = Render({"--set", "Mix=0..1", "--set", "Smear=1"}, "ramp");
    ASSERT_EQ(frames.size(), static_cast<size_t>(kFrames));
    EXPECT_LE(MaxDifference(frames.front().picture, pictures.front()), 1);
    EXPECT_GT(MaxDifference(frames.back().picture, pictures.back()), 16);
}

// The label and the index must name the same entry, and index is text because it goes on the
// command line as written.
struct OptionCase {
    const char* name;
    const char* parameter;
    const char* label;
    const char* index;
    const char* other; // another option of the same parameter that draws differently
};

// PluginRender already brings the Test base class. WithParamInterface adds just GetParam, where
// TestWithParam would bring in a second Test.
class OptionByLabelOrIndex : public PluginRender,
                             public ::testing::WithParamInterface<OptionCase> {};

TEST_P(OptionByLabelOrIndex, SelectTheSameOption) {
    const OptionCase& c = GetParam();
    // A std::string is needed because two character pointers cannot be joined with +.
    const std::string parameter = c.parameter;
    const auto byLabel = Render({"--set", parameter + "=" + c.label}, "label");
    const auto byIndex = Render({"--set", parameter + "=" + c.index}, "index");
    const auto other = Render({"--set", parameter + "=" + c.other}, "other");
    ASSERT_EQ(byLabel.size(), static_cast<size_t>(kFrames));
    ASSERT_EQ(byIndex.size(), byLabel.size());
    ASSERT_EQ(other.size(), byLabel.size());
    for (size_t i = 0; i < byLabel.size(); ++i) {
        // No tolerance here: the two runs have the same settings and input, so the effect must
        // also draw the same from one run to the next.
        EXPECT_EQ(MaxDifference(byLabel[i].picture, byIndex[i].picture), 0) << "frame " << i;
    }
    // Without this the test would pass even if --set were ignored, since all the renders would
    // then be alike.
    EXPECT_GT(MaxDifference(byLabel.back().picture, other.back().picture), 0)
        << c.other << " should draw differently from " << c.label;
}

INSTANTIATE_TEST_SUITE_P(
    Options, OptionByLabelOrIndex,
    ::testing::Values(OptionCase{"BlobSource", "Blob_Source", "Bright", "1", "Motion"},
                      OptionCase{"RenderScale", "Render_Scale", "50%", "3", "Full"}),
    [](const auto& test) { return std::string(test.param.name); });

// No input is named, so the size and frame count are given instead. The comparison of GL state
// happens inside qv-render, and the exit status brings back its verdict.
TEST(PluginGlState, UnchangedAfterEveryFrame) {
    TempFolder folder;
    const RunResult run = RunQvRender({"--quiet", "--check-gl-state", "--module", kPluginModule,
                                       "--size", "64x36", "--frames", "4", folder.File("out.mov")});
    EXPECT_EQ(run.status, 0) << run.output;
}

TEST(PluginListing, EveryParameterWithKindRangeDefaultAndOptions) {
    const RunResult run = RunQvRender({"--module", kPluginModule, "--list-params"});
    ASSERT_EQ(run.status, 0) << run.output;
    // The padding is part of the expected text, and the first line holds the parameter count, so
    // adding a parameter or a longer name means updating these lines.
    const char* const expectedLines[] = {
        "Quor Vantile (K9ZD), version 1.0, FFGL 2.1 effect, 22 parameters",
        "Blob_Source   option                Motion             0 Motion, 1 Bright, 2 Person, 3 "
        "Presence",
        "Threshold     number  0.02 .. 0.98  0.3",
        "Motion_Decay  number  0 .. 0.99     0.9",
        "Render_Scale  option                Auto               0 Auto, 1 Full, 2 75%, 3 50%",
    };
    for (const char* line : expectedLines) {
        // The added newline pins the end of each line, so an extra option at the end of a list
        // would be caught.
        EXPECT_NE(run.output.find(std::string(line) + "\n"), std::string::npos)
            << "missing: " << line << "\n"
            << run.output;
    }
}

TEST(PluginListing, DescribesEveryParameterAsTheReadmeDoes) {
    const RunResult plain = RunQvRender({"--module", kPluginModule, "--list-params"});
    ASSERT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("Inertia       number  0 .. 2        1\n"
                                "              How far the picture lags behind a moving body"),
              std::string::npos)
        << plain.output;

    const RunResult markdown =
        RunQvRender({"--module", kPluginModule, "--list-params", "--markdown"});
    ASSERT_EQ(markdown.status, 0) << markdown.output;
    std::ifstream file(QV_README);
    const std::string readme((std::istreambuf_iterator<char>(file)),
                             std::istreambuf_iterator<char>());
    // Only the start of the marker is matched, so the rest of that line may change.
    const std::string opening = "<!-- parameter table: generated by make docs";
    // The table begins on the line after the marker. If the marker is missing this wraps round to
    // 0, and the assertion below stops the test before start is used.
    const size_t start = readme.find('\n', readme.find(opening)) + 1;
    const size_t end = readme.find("<!-- end of parameter table -->");
    ASSERT_TRUE(readme.find(opening) != std::string::npos && end != std::string::npos)
        << "the README has lost its parameter table's markers";
    // Compared byte for byte, so the end marker must come directly after the table's last newline.
    EXPECT_EQ(readme.substr(start, end - start), markdown.output)
        << "the README's parameter table differs from --list-params: run make docs";
    for (const char* name : {"Blob_Source", "Inertia", "Render_Scale"}) {
        EXPECT_NE(markdown.output.find(std::string("| ") + name + " |"), std::string::npos);
    }
}

// A module that is not the plugin must get a table without the "What it does" heading, even in
// markdown.
TEST(PassThroughListing, HasNoDescriptionsOfOurs) {
    const RunResult run =
        RunQvRender({"--module", kPassThroughModule, "--list-params", "--markdown"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("What it does"), std::string::npos) << run.output;
}

} // namespace
} // namespace rendertest
