// The pieces of what a person sees: time labels, the digit font, the contact sheet's choice
// of frames, and the progress bar's text.

#include "tools/qv-render/bitmap_font.h"
#include "tools/qv-render/contact_sheet.h"
#include "tools/qv-render/progress_reporter.h"

#include <gtest/gtest.h>
#include <set>

namespace qvrender {
namespace {

// The name becomes part of the test's name, so it must be unique in its suite and made of letters,
// digits and underscores.
struct TimeCase {
    const char* name;
    double seconds;
    const char* text;
};

class TimeLabels : public ::testing::TestWithParam<TimeCase> {};

TEST_P(TimeLabels, Format) {
    EXPECT_EQ(ContactSheet::FormatTime(GetParam().seconds), GetParam().text);
}

// The two cases near 60 s pin the order of work: 59.996 has to be rounded before it is split into
// minutes, or it would read 60.00s.
INSTANTIATE_TEST_SUITE_P(Cases, TimeLabels,
                         ::testing::Values(TimeCase{"Zero", 0.0, "0.00s"},
                                           TimeCase{"RoundsToHundredths", 1.236, "1.24s"},
                                           TimeCase{"JustUnderAMinute", 59.994, "59.99s"},
                                           TimeCase{"RoundsUpToAMinute", 59.996, "1:00.00s"},
                                           TimeCase{"Minutes", 125.5, "2:05.50s"}),
                         [](const auto& test) { return std::string(test.param.name); });

// An opaque grey picture; value 0 gives the black canvas the font tests draw on.
hostkit::Picture Solid(int width, int height, uint8_t value) {
    hostkit::Picture picture;
    picture.Resize(width, height);
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = picture.rgba[i + 1] = picture.rgba[i + 2] = value;
        picture.rgba[i + 3] = 255;
    }
    return picture;
}

TEST(BitmapFont, EveryCharacterDrawsItsOwnShape) {
    const uint8_t white[4] = {255, 255, 255, 255};
    std::set<std::vector<uint8_t>> shapes;
    for (char c : std::string("0123456789.:s")) {
        hostkit::Picture canvas = Solid(kGlyphWidth * 2, kGlyphHeight * 2, 0);
        DrawText(canvas, std::string(1, c), 0, 0, 2, white);
        // A character with no glyph would leave the canvas black.
        EXPECT_NE(canvas.rgba, Solid(kGlyphWidth * 2, kGlyphHeight * 2, 0).rgba) << c;
        shapes.insert(canvas.rgba);
    }
    // The set drops duplicates, so 13 means no two of the characters look alike.
    EXPECT_EQ(shapes.size(), 13u);
    // A character advances 4 units, here 2 pixels each, and the gap after the last is not counted:
    // 40 - 2 = 38.
    EXPECT_EQ(TextWidth("12.5s", 2), 5 * 4 * 2 - 2);
}

TEST(BitmapFont, ClipsAtThePicturesEdges) {
    const uint8_t white[4] = {255, 255, 255, 255};
    // The negative start puts the text over the top and left edges as well as the right and bottom
    // ones.
    hostkit::Picture canvas = Solid(4, 4, 0);
    DrawText(canvas, "88", -3, -2, 3, white); // would reach far outside
    EXPECT_EQ(canvas.rgba.size(), 4u * 4u * 4u);
}

// Frames whose grey level is their number, so the sheet shows which ones it kept.
std::vector<int> KeptFrames(int64_t planned, int64_t rendered,
                            int cellCount = ContactSheet::kDefaultCells) {
    ContactSheet sheet(planned, 8, 8, cellCount);
    // The grey level is a byte, so frame numbers must stay below 256 to be told apart.
    for (int64_t i = 0; i < rendered; ++i) {
        sheet.Offer(i, Solid(8, 8, static_cast<uint8_t>(i)), static_cast<double>(i));
    }
    const hostkit::Picture composed = sheet.Compose();
    std::vector<int> kept;
    // Undoes the sheet's layout: a margin of 8, then cells 16 wide and 26 high. A sheet of 72 by
    // 86 gives 4 * 3 = 12 cells. The loop assumes four columns, or a single row.
    const int cells = (composed.width - 8) / 16 * ((composed.height - 8) / (8 + 18));
    for (int i = 0; i < cells; ++i) {
        const int left = 8 + (i % 4) * 16;
        const int top = 8 + (i / 4) * (8 + 18);
        const uint8_t* pixel = composed.Row(top + 4) + (left + 4) * 4;
        // The background's red and blue differ, so frame 24, grey at 24 in all channels, is not
        // taken for it. Cells left empty are skipped.
        if (!(pixel[0] == 24 && pixel[2] == 28)) { // not the sheet's background
            kept.push_back(pixel[0]);
        }
    }
    return kept;
}

TEST(ContactSheetFrames, EvenlySpacedFromFirstToLast) {
    // Twelve cells over frames 0 to 99 are 99 / 11 = 9 apart.
    EXPECT_EQ(KeptFrames(100, 100),
              (std::vector<int>{0, 9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 99}));
}

TEST(ContactSheetFrames, ShortClipShowsEveryFrame) {
    EXPECT_EQ(KeptFrames(3, 3), (std::vector<int>{0, 1, 2}));
}

TEST(ContactSheetFrames, ClipEndingEarlyShowsItsLastFrame) {
    // Spacing follows the planned 100 frames, so 45 is the last regular pick; 49, the last frame
    // offered, takes the next cell.
    EXPECT_EQ(KeptFrames(100, 50), (std::vector<int>{0, 9, 18, 27, 36, 45, 49}));
}

TEST(ContactSheetFrames, AsManyAsAsked) {
    // The middle of 0 to 99 is 49.5, which rounds up to 50.
    EXPECT_EQ(KeptFrames(100, 100, 3), (std::vector<int>{0, 50, 99}));
    EXPECT_EQ(KeptFrames(10, 10, 1), (std::vector<int>{9})) << "one cell shows the last frame";
    EXPECT_EQ(KeptFrames(10, 6, 1), (std::vector<int>{5})) << "or the last there was";
    EXPECT_EQ(KeptFrames(3, 3, 100), (std::vector<int>{0, 1, 2}));
}

struct BarCase {
    const char* name;
    int64_t done;
    int64_t planned;
    double fps;
    const char* text;
};

class ProgressBar : public ::testing::TestWithParam<BarCase> {};

TEST_P(ProgressBar, Text) {
    const BarCase& c = GetParam();
    EXPECT_EQ(ProgressReporter::FormatBar(c.done, c.planned, c.fps, 10), c.text);
}

// Halfway has 60 frames left at 12 fps, hence 5 s. In Minutes, 30 of 3030 is under a tenth, so no
// mark is filled, and 3000 frames at 10 fps take 300 s. With no speed yet the time left is
// unknown, and going past the plan raises the total to the frames done.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressBar,
    ::testing::Values(
        BarCase{"Starting", 0, 120, 0.0, "[..........] 0/120 frames  0.0 fps  ETA -:--"},
        BarCase{"Halfway", 60, 120, 12.0, "[#####.....] 60/120 frames  12.0 fps  ETA 0:05"},
        BarCase{"Minutes", 30, 3030, 10.0, "[..........] 30/3030 frames  10.0 fps  ETA 5:00"},
        BarCase{"PastThePlan", 130, 120, 10.0, "[##########] 130/130 frames  10.0 fps  ETA 0:00"}),
    [](const auto& test) { return std::string(test.param.name); });

} // namespace
} // namespace qvrender
