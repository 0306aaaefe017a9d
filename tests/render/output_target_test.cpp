// Outputs appear under their real names only when complete: the format follows the name,
// partial files are hidden beside the real one, and an uncommitted target leaves nothing.

#include "tests/render/render_test_support.h"
#include "tools/qv-render/output_target.h"
#include "tools/qv-render/render_error.h"

#include <cstdio>
#include <gtest/gtest.h>

namespace qvrender {
namespace {

using rendertest::TempFolder;

// Checks how an output's name chooses its format and how a target moves finished work to that
// name. The format tests run OutputKindOf over a table of paths. The target tests each open a
// target in a fresh temporary folder, write to the path it hands out, then commit or simply let it
// go. The inner braces matter: the folder is listed after the target's destructor has run, so
// leftovers would show.
struct KindCase {
    const char* name;
    const char* path;
    OutputKind kind;
};

class OutputKinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(OutputKinds, FollowTheName) {
    EXPECT_EQ(OutputKindOf(GetParam().path), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputKinds,
    ::testing::Values(KindCase{"Mp4", "out/clip.mp4", OutputKind::Mp4},
                      KindCase{"Mp4AnyCase", "CLIP.MP4", OutputKind::Mp4},
                      KindCase{"Mov", "clip.mov", OutputKind::Mov},
                      KindCase{"PngPattern", "frames/f_%04d.png", OutputKind::PngSequence},
                      KindCase{"PlainPattern", "f%d.png", OutputKind::PngSequence},
                      KindCase{"SinglePng", "sheet.png", OutputKind::PngImage}),
    [](const auto& test) { return std::string(test.param.name); });

// In "dir.mp4/clip" the extension belongs to the folder, so the name must be refused like one with
// no extension at all.
TEST(OutputKinds, UnknownExtensionNamesTheKindsThereAre) {
    for (const char* path : {"clip.avi", "clip", "dir.mp4/clip"}) {
        try {
            OutputKindOf(path);
            FAIL() << path;
        } catch (const RenderError& error) {
            EXPECT_NE(std::string(error.what()).find(".mp4 (H.264), .mov (keeps alpha)"),
                      std::string::npos);
        }
    }
}

// A failed ASSERT leaves only this helper, so the calling test runs on. The fixed text "data" is
// what CommitReplacesNoFileThatAppeared later tells apart from "ours".
void Touch(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr) << path;
    std::fputs("data", file);
    std::fclose(file);
}

TEST(OutputTarget, CommitGivesTheRealName) {
    TempFolder folder;
    {
        OutputTarget target(folder.File("clip.mov"));
        // Searching backwards from position 0 can match only at the start, so 0 means the path
        // begins with this prefix. What follows "partial-" is left open.
        EXPECT_EQ(target.WritePath().rfind(folder.File(".clip.mov.partial-"), 0), 0u);
        Touch(target.WritePath());
        // The single entry is the partial file just written, so nothing holds the real name before
        // the commit.
        EXPECT_EQ(folder.Entries().size(), 1u);
        target.Commit();
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"clip.mov"});
}

TEST(OutputTarget, UncommittedLeavesNothing) {
    TempFolder folder;
    {
        OutputTarget target(folder.File("clip.mp4"));
        Touch(target.WritePath());
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
}

TEST(OutputTarget, SequenceCommitsAndDiscardsEveryFrame) {
    TempFolder folder;
    // For a sequence WritePath is itself a printf pattern with the number still to be filled in,
    // so each frame gets its own partial file: number 2 ends up as f_02.png after a commit.
    auto writeFrames = [&](OutputTarget& target) {
        for (int number = 1; number <= 3; ++number) {
            char name[512];
            std::snprintf(name, sizeof name, target.WritePath().c_str(), number);
            Touch(name);
        }
    };
    {
        OutputTarget target(folder.File("f_%02d.png"));
        writeFrames(target);
    }
    // The target was told only the pattern, yet it has to find and remove all three frames written
    // through it.
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
    {
        OutputTarget target(folder.File("f_%02d.png"));
        writeFrames(target);
        target.Commit();
    }
    EXPECT_EQ(folder.Entries(), (std::vector<std::string>{"f_01.png", "f_02.png", "f_03.png"}));
}

// A file that appears under the real name while the render runs is not replaced unless the
// user said so; a sequence takes back the frames it had named when a later one is refused.
TEST(OutputTarget, CommitReplacesNoFileThatAppeared) {
    TempFolder folder;
    // Reads at most 15 bytes, enough for the short texts used here. A file that cannot be opened
    // gives an empty string, so the comparison fails instead of the read crashing.
    auto contents = [](const std::string& path) {
        char text[16] = {};
        std::FILE* file = std::fopen(path.c_str(), "r");
        const size_t read = file != nullptr ? std::fread(text, 1, sizeof text - 1, file) : 0;
        if (file != nullptr) {
            std::fclose(file);
        }
        return std::string(text, read);
    };
    {
        OutputTarget target(folder.File("clip.mov"));
        std::FILE* partial = std::fopen(target.WritePath().c_str(), "w");
        std::fputs("ours", partial);
        std::fclose(partial);
        // The name is taken after the target was made, so a check in the constructor alone would
        // miss it; Commit has to notice.
        Touch(folder.File("clip.mov"));
        EXPECT_THROW(target.Commit(), RenderError);
    }
    EXPECT_EQ(contents(folder.File("clip.mov")), "data");
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"clip.mov"});
    {
        // The clip.mov from the block above still holds "data", so finding "ours" afterwards shows
        // that it was replaced.
        OutputTarget target(folder.File("clip.mov"), ExistingFile::kReplace);
        std::FILE* partial = std::fopen(target.WritePath().c_str(), "w");
        std::fputs("ours", partial);
        std::fclose(partial);
        target.Commit();
    }
    EXPECT_EQ(contents(folder.File("clip.mov")), "ours");

    // Clears the name so that the last listing can hold nothing but files of the sequence.
    std::remove(folder.File("clip.mov").c_str());
    {
        OutputTarget target(folder.File("f_%02d.png"));
        for (int number = 1; number <= 3; ++number) {
            char name[512];
            std::snprintf(name, sizeof name, target.WritePath().c_str(), number);
            Touch(name);
        }
        // Only the third name is taken, which leaves f_01.png and f_02.png free to be named before
        // the refusal.
        Touch(folder.File("f_03.png"));
        EXPECT_THROW(target.Commit(), RenderError);
    }
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"f_03.png"});
}

TEST(OutputTarget, FolderThatTakesNoFileFailsAtOnce) {
    TempFolder folder;
    try {
        // The constructor itself must throw, before any frame is rendered; reaching the next line
        // is the failure.
        OutputTarget target(folder.File("missing/clip.mov"));
        FAIL();
    } catch (const RenderError& error) {
        EXPECT_EQ(std::string(error.what()), "cannot write the output " +
                                                 folder.File("missing/clip.mov") +
                                                 ": No such file or directory");
    }
}

} // namespace
} // namespace qvrender
