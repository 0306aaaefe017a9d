// qv-render never destroys a file: a file of an output's name is left as it is unless the user
// says --overwrite (or -y), an output that is the input is refused whatever they say, and a
// lone name of a clip that is there asks for an output name.

#include "tests/render/render_test_support.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>

namespace rendertest {
namespace {

std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> arguments; // "{NAME}" stands for NAME in the test's folder
    const char* message;
};

class Refusals : public ::testing::TestWithParam<RefusalCase> {};

// The clip and the files that are there keep their bytes, and nothing else is left behind.
TEST_P(Refusals, LeaveEveryFileAsItWas) {
    const RefusalCase& c = GetParam();
    TempFolder folder;
    const std::string input = folder.File("in.mov");
    WriteVideo(input, TestPictures(64, 36, 3, false), 30, 1);
    const std::string inputBytes = Contents(input);
    const char* const there[] = {"there.mp4", "there.png", "there.jsonl"};
    for (const char* name : there) {
        Put(folder.File(name), "someone's work\n");
    }
    const std::vector<std::string> before = folder.Entries();

    std::vector<std::string> arguments{"--quiet", "--frames", "2"};
    for (const std::string& argument : c.arguments) {
        const bool named = argument.size() > 2 && argument.front() == '{' && argument.back() == '}';
        arguments.push_back(named ? folder.File(argument.substr(1, argument.size() - 2))
                                  : argument);
    }
    const RunResult run = RunQvRender(arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    for (const char* name : there) {
        EXPECT_EQ(Contents(folder.File(name)), "someone's work\n") << name;
    }
    EXPECT_EQ(Contents(input), inputBytes);
    EXPECT_EQ(folder.Entries(), before) << "partial output left behind";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusals,
    ::testing::Values(
        RefusalCase{"AnOutputThatIsThere",
                    {"{in.mov}", "{there.mp4}"},
                    "there.mp4 is there already: qv-render writes over no file unless told to; "
                    "give --overwrite (or -y) to replace it"},
        RefusalCase{"AContactSheetThatIsThere",
                    {"--sheet", "{there.png}", "{in.mov}", "{new.mov}"},
                    "there.png is there already"},
        RefusalCase{"ATracksFileThatIsThere",
                    {"--tracks", "{there.jsonl}", "{in.mov}", "{new.mov}"},
                    "there.jsonl is there already"},
        RefusalCase{"TheInputAsTheOutput",
                    {"--overwrite", "{in.mov}", "{in.mov}"},
                    "in.mov is the input: qv-render never writes over what it reads"},
        RefusalCase{"TheInputSpelledOtherwise",
                    {"-y", "{in.mov}", "{./in.mov}"},
                    "is the input: qv-render never writes over what it reads"},
        RefusalCase{"TheInputAsTheContactSheet",
                    {"-y", "--sheet", "{in.mov}", "{in.mov}", "{new.mov}"},
                    "the contact sheet"},
        RefusalCase{"ALoneNameOfAClipThatIsThere",
                    {"{there.mp4}"},
                    "there.mp4 is there already. To put it through the effect, name an output "
                    "as well"}),
    [](const auto& test) { return std::string(test.param.name); });

// With leave to replace, the render takes the name.
TEST(Overwrite, ReplacesWhenTold) {
    for (const char* flag : {"--overwrite", "-y"}) {
        SCOPED_TRACE(flag);
        TempFolder folder;
        const std::string there = folder.File("there.mov");
        Put(there, "someone's work\n");
        const RunResult run =
            RunQvRender({"--quiet", flag, "--size", "64x36", "--frames", "2", there});
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(DecodeClip(there).frames.size(), 2u);
    }
}

} // namespace
} // namespace rendertest
