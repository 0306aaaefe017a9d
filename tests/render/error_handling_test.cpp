// Every way a render can go wrong ends the same way: a non-zero exit status, one message
// that says what to do, and nothing left in the output folder.

#include "tests/render/render_test_support.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace rendertest {
namespace {

// Placeholders replaced with paths of the test's folder or the build.
constexpr const char* kFolder = "{folder}";

// One failing command line. Arguments may hold the folder placeholder, which is filled in when the
// test runs, since each test has a folder of its own.
struct ErrorCase {
    const char* name;
    std::vector<std::string> arguments;
    std::string message; // a part of the message the user must see
};

// Replaces the first placeholder only, which is enough because no argument holds more than one.
// With the folder /tmp/t, "{folder}/out.mov" becomes "/tmp/t/out.mov"; text without a placeholder
// comes back unchanged.
std::string Expand(std::string text, const std::string& folder) {
    const auto at = text.find(kFolder);
    if (at != std::string::npos) {
        text.replace(at, std::string(kFolder).size(), folder);
    }
    return text;
}

class RenderErrors : public ::testing::TestWithParam<ErrorCase> {};

// Prepares a folder holding one text file, lists it, runs the failing command and lists it again.
// The checks are EXPECTs, so a single run reports a wrong status, a wrong message and leftover
// files together.
TEST_P(RenderErrors, OneClearMessageAndNoOutput) {
    const ErrorCase& c = GetParam();
    TempFolder folder;
    const std::string base = folder.File("");
    // A text file under a video's name serves three cases: as an input that cannot be decoded, as
    // a module that cannot be loaded, and as a plain file standing where an output path needs a
    // folder.
    std::FILE* text = std::fopen(folder.File("notes.mp4").c_str(), "w");
    std::fputs("not a video\n", text);
    std::fclose(text);
    // Must come after notes.mp4 is written and before the run, so that the only differences it can
    // reveal are the renderer's own.
    const std::vector<std::string> before = folder.Entries();

    std::vector<std::string> arguments;
    for (const auto& argument : c.arguments) {
        // The last character of File("") is dropped because the case strings bring their own slash
        // after the placeholder.
        arguments.push_back(Expand(argument, base.substr(0, base.size() - 1)));
    }
    const RunResult run = RunQvRender(arguments);
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    // Searching backwards from position 0 can match only at the very start, so this is a "begins
    // with" test: nothing may be printed ahead of the message. Each case passes --quiet for the
    // same reason.
    EXPECT_EQ(run.output.rfind("qv-render: ", 0), 0u) << run.output;
    EXPECT_EQ(folder.Entries(), before) << "partial output left behind";
}

// These still hold the placeholder, because no test folder exists yet when the cases are built;
// Expand fills it in.
const std::string kOut = std::string(kFolder) + "/out.mov";
const std::string kInput = std::string(kFolder) + "/notes.mp4";

// Cases that name only an output draw on the built-in clip, and --frames keeps the run short
// should the expected error fail to appear. An index of 4 is the first one past Render_Scale's
// four options, and 63 is an odd width for H.264. ModuleFailsToRender asks for a contact sheet as
// well as a video, so neither may remain after the failure; its message counts frames from 1 while
// time starts at 0.000 s.
INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    ::testing::Values(
        ErrorCase{"MissingInput",
                  {"--quiet", std::string(kFolder) + "/missing.mp4", kOut},
                  "cannot read the input"},
        ErrorCase{"UnreadableInput", {"--quiet", kInput, kOut}, "cannot read the input"},
        ErrorCase{"UnknownParameter",
                  {"--quiet", "--set", "Bogus=1", "--frames", "1", kOut},
                  "unknown parameter 'Bogus'; the effect's parameters are: Blob_Source, "
                  "Threshold, Max_Blobs"},
        ErrorCase{"ValueNotANumber",
                  {"--quiet", "--set", "Threshold=high", "--frames", "1", kOut},
                  "Threshold needs a number, not 'high'"},
        ErrorCase{"ValueOutsideTheRange",
                  {"--quiet", "--set", "Threshold=2", "--frames", "1", kOut},
                  "Threshold takes values from 0.02 to 0.98; 2 is outside"},
        ErrorCase{"UnknownOptionLabel",
                  {"--quiet", "--set", "Blob_Source=Dim", "--frames", "1", kOut},
                  "'Dim' is not an option of Blob_Source; its options are: Motion, Bright, "
                  "Person"},
        ErrorCase{"OptionIndexOutOfRange",
                  {"--quiet", "--set", "Render_Scale=4", "--frames", "1", kOut},
                  "its options are: Auto, Full, 75%, 50% (or their indices 0 to 3)"},
        ErrorCase{"OutputFolderMissing",
                  {"--quiet", "--frames", "1", std::string(kFolder) + "/no/such/out.mov"},
                  "cannot write the output"},
        ErrorCase{"OutputUnderAFile",
                  {"--quiet", "--frames", "1", kInput + "/out.mov"},
                  "cannot write the output"},
        ErrorCase{"UnknownOutputFormat",
                  {"--quiet", "--frames", "1", std::string(kFolder) + "/out.avi"},
                  "cannot tell the output format"},
        ErrorCase{
            "ContactSheetNotAPicture",
            {"--quiet", "--frames", "1", "--sheet", std::string(kFolder) + "/sheet.gif", kOut},
            "sheet.gif must be named .png or .jpg"},
        ErrorCase{
            "ContactSheetNumbered",
            {"--quiet", "--frames", "1", "--sheet", std::string(kFolder) + "/s%02d.png", kOut},
            "must be named .png or .jpg (one picture, without a frame number)"},
        ErrorCase{"SinglePngWithoutPattern",
                  {"--quiet", "--frames", "1", std::string(kFolder) + "/out.png"},
                  "names a single picture"},
        ErrorCase{
            "OddSizeForH264",
            {"--quiet", "--size", "63x36", "--frames", "1", std::string(kFolder) + "/out.mp4"},
            "H.264 in .mp4 needs an even width and height"},
        ErrorCase{"ModuleWithoutPlugMain",
                  {"--quiet", "--module", kNotAnEffectModule, "--frames", "1", kOut},
                  "is not an FFGL plugin: it exports no plugMain"},
        ErrorCase{"ModuleThatIsATextFile",
                  {"--quiet", "--module", kInput, "--frames", "1", kOut},
                  "cannot load the effect module"},
        ErrorCase{"ModuleFailsToInstantiate",
                  {"--quiet", "--module", kFailingInstantiateModule, "--size", "64x36", "--frames",
                   "2", kOut},
                  "the effect QV Pass-through failed to instantiate at 64x36"},
        ErrorCase{"ModuleFailsToRender",
                  {"--quiet", "--module", kFailingFrameModule, "--size", "64x36", "--frames", "2",
                   "--sheet", std::string(kFolder) + "/sheet.png", kOut},
                  "the effect failed to render frame 1 (0.000 s)"},
        ErrorCase{"UnknownCommandLineOption",
                  {"--quiet", "--colour", "red", kOut},
                  "unknown option --colour"},
        ErrorCase{"NoOutputNamed", {"--quiet", "--frames", "1"}, "name an output file"}),
    [](const auto& test) { return std::string(test.param.name); });

// No --module is given, so finding this module's path in the message shows that the variable chose
// it. A module that is refused is enough for that, as the error names the file.
TEST(ModuleLocation, EnvironmentVariableNamesTheDefaultModule) {
    TempFolder folder;
    setenv("QV_RENDER_MODULE", kNotAnEffectModule, 1);
    const RunResult run = RunQvRender({"--list-params"});
    // Cleared straight after the run and before any check, so that later tests in this process do
    // not inherit the setting.
    unsetenv("QV_RENDER_MODULE");
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.output.find(std::string(kNotAnEffectModule) + " is not an FFGL plugin"),
              std::string::npos)
        << run.output;
}

} // namespace
} // namespace rendertest
