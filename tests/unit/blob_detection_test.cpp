#include "effect/blob_detection.h"
#include "tests/support/plain_blob_components.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Turns a case name into a test name: letters and digits kept, everything else '_'.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.name;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

// An RGBA float field copy laid out as the readback delivers it: rows from the bottom.
struct Field {
    int width;
    int height;
    std::vector<float> texels;

    Field(int w, int h)
        : width(w), height(h), texels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, 0.0f) {}

    float& At(int x, int y, int channel) {
        const size_t texel =
            static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
        return texels[texel * 4 + static_cast<size_t>(channel)];
    }

    void FillCell(int col, int row, int channel, float value) {
        for (int y = row * 4; y < row * 4 + 4; ++y) {
            for (int x = col * 4; x < col * 4 + 4; ++x) {
                At(x, y, channel) = value;
            }
        }
    }
};

// Builds a field from a picture of cells drawn as on screen, top row first: '#' cells hold
// `on` in `channel`, every other cell holds `off`.
Field FromPicture(const std::vector<std::string>& picture, int channel = 0, float on = 1.0f,
                  float off = 0.0f) {
    const int rows = static_cast<int>(picture.size());
    const int cols = static_cast<int>(picture[0].size());
    Field field(cols * 4, rows * 4);
    for (int line = 0; line < rows; ++line) {
        for (int col = 0; col < cols; ++col) {
            field.FillCell(
                col, rows - 1 - line, channel,
                picture[static_cast<size_t>(line)][static_cast<size_t>(col)] == '#' ? on : off);
        }
    }
    return field;
}

// The caller-owned scratch vectors, kept across calls as the effect keeps them.
struct Detector {
    std::vector<uint8_t> occupancy;
    std::vector<int32_t> visited;

    std::vector<BlobDetection> Find(const Field& field, int channel = 0, float threshold = 0.5f,
                                    float maxBlobs = 16.0f, int minSpanCells = 1) {
        return FindBlobs(field.texels, field.width, field.height, channel, threshold, maxBlobs,
                         occupancy, visited, minSpanCells);
    }
};

// A blob in cell units: columns [col0, col1) and rows [row0, row1), rows counted from the
// bottom, and its cell count.
struct CellBox {
    int col0, row0, col1, row1, cells;
};

void ExpectBlobs(const std::vector<BlobDetection>& got, const std::vector<CellBox>& want, int cols,
                 int rows) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE("blob " + std::to_string(i));
        const float c = static_cast<float>(cols);
        const float r = static_cast<float>(rows);
        EXPECT_FLOAT_EQ(got[i].x0, want[i].col0 / c);
        EXPECT_FLOAT_EQ(got[i].y0, want[i].row0 / r);
        EXPECT_FLOAT_EQ(got[i].x1, want[i].col1 / c);
        EXPECT_FLOAT_EQ(got[i].y1, want[i].row1 / r);
        EXPECT_FLOAT_EQ(got[i].area, want[i].cells / (c * r));
    }
}

struct PictureCase {
    const char* name;
    std::vector<std::string> picture;
    std::vector<CellBox> blobs;
    int minSpanCells = 1; // how many cells tall and wide a blob must be
};

const PictureCase kPictureCases[] = {
    {"empty grid", {"....", "....", "...."}, {}},
    {"single cell is dropped", {"....", ".#..", "...."}, {}},
    {"two cells are dropped", {"....", ".##.", "...."}, {}},
    {"L of three cells spans two by two cells",
     {"....", ".#..", ".##.", "...."},
     {{1, 1, 3, 3, 3}}},
    {"straight bar of three cells", {"....", "###.", "...."}, {{0, 1, 3, 2, 3}}},
    {"cells touching only at a corner stay apart",
     {"..##", "..#.", "##..", ".#.."},
     {{0, 0, 2, 2, 3}, {2, 2, 4, 4, 3}}},
    {"diagonal staircase of single cells gives nothing", {"...#", "..#.", ".#..", "#..."}, {}},
    {"all occupied grid is the whole field", {"#####", "#####", "#####"}, {{0, 0, 5, 3, 15}}},
    {"ring counts only its own cells", {"#####", "#...#", "#####"}, {{0, 0, 5, 3, 12}}},
    {"comb joins through its spine", {"#.#.#", "#.#.#", "#####"}, {{0, 0, 5, 3, 11}}},
    {"hanging comb reaches its teeth from above", {"#####", "#.#.#", "#.#.#"}, {{0, 0, 5, 3, 11}}},
    {"snake winding back on itself is one component",
     {"#####", "....#", "#####", "#....", "#####"},
     {{0, 0, 5, 5, 17}}},
    {"larger blobs come first whatever the scan order",
     {"......#", "...#..#", "#..#..#", "#..#..#", "#..#..#"},
     {{6, 0, 7, 5, 5}, {3, 0, 4, 4, 4}, {0, 0, 1, 3, 3}}},
    {"equal areas keep scan order, bottom row first",
     {"###....", ".......", "....###"},
     {{4, 0, 7, 1, 3}, {0, 2, 3, 3, 3}}},
    {"equal areas in one row keep left to right order",
     {"###.###", ".......", "......."},
     {{0, 2, 3, 3, 3}, {4, 2, 7, 3, 3}}},
    {"stripes one cell tall or wide are dropped when two are asked",
     {"######.#", ".......#", ".##....#", ".##.....", "#......."},
     {{1, 1, 3, 3, 4}},
     2},
    {"an L two cells each way is kept when two are asked",
     {"....", ".#..", ".##.", "...."},
     {{1, 1, 3, 3, 3}},
     2},
};

class PictureTest : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, FindsTheExpectedBlobs) {
    const PictureCase& c = GetParam();
    const Field field = FromPicture(c.picture);
    Detector detector;
    ExpectBlobs(detector.Find(field, 0, 0.5f, 16.0f, c.minSpanCells), c.blobs,
                static_cast<int>(c.picture[0].size()), static_cast<int>(c.picture.size()));
}

INSTANTIATE_TEST_SUITE_P(FindBlobs, PictureTest, testing::ValuesIn(kPictureCases),
                         CaseName<PictureCase>);

// One cell under test completes a bar of three with two surely occupied cells, so the bar is
// found exactly when the cell under test is occupied.
struct CellMeanCase {
    const char* name;
    float texels[16]; // row-major within the cell, bottom row first
    float threshold;
    bool occupied;
};

const CellMeanCase kCellMeanCases[] = {
    {"mean equal to threshold is empty",
     {0.25f, 0.75f, 0.25f, 0.75f, 0.75f, 0.25f, 0.75f, 0.25f, 0.25f, 0.75f, 0.25f, 0.75f, 0.75f,
      0.25f, 0.75f, 0.25f},
     0.5f,
     false},
    {"mean just above threshold is occupied",
     {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
      0.5f},
     0.4999f,
     true},
    {"one hot texel in the far corner lifts the mean above threshold",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9.0f},
     0.5f,
     true},
    {"one hot texel averaged over sixteen stays below threshold",
     {7.9f, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0.5f,
     false},
    {"the top texel row of the cell counts",
     {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2.1f, 2.1f, 2.1f, 2.1f},
     0.5f,
     true},
    {"one NaN texel leaves the cell empty",
     {1, 1, 1, 1, 1, 1, 1, 1, 1, kNaN, 1, 1, 1, 1, 1, 1},
     0.5f,
     false},
    {"opposite infinities make a NaN mean",
     {kInf, -kInf, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
     0.5f,
     false},
    {"NaN threshold occupies nothing",
     {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
     kNaN,
     false},
};

class CellMeanTest : public testing::TestWithParam<CellMeanCase> {};

TEST_P(CellMeanTest, ThresholdsTheMeanStrictly) {
    const CellMeanCase& c = GetParam();
    // Cells 0 and 1 are safely above any threshold used here; cell 2 is the one under test.
    Field field(12, 4);
    field.FillCell(0, 0, 0, 100.0f);
    field.FillCell(1, 0, 0, 100.0f);
    for (int i = 0; i < 16; ++i) {
        field.At(8 + i % 4, i / 4, 0) = c.texels[i];
    }
    Detector detector;
    const std::vector<BlobDetection> blobs = detector.Find(field, 0, c.threshold);
    if (c.occupied) {
        ExpectBlobs(blobs, {{0, 0, 3, 1, 3}}, 3, 1);
    } else {
        EXPECT_TRUE(blobs.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(FindBlobs, CellMeanTest, testing::ValuesIn(kCellMeanCases),
                         CaseName<CellMeanCase>);

// Seventeen vertical bars, all standing on row 0, of heights 3 to 19 in shuffled column order,
// one empty column between neighbours. The i-th largest bar is 19 - i cells tall.
const int kBarHeights[] = {7, 19, 3, 12, 16, 5, 10, 18, 4, 14, 9, 17, 6, 13, 11, 15, 8};
constexpr int kBarCount = 17;
constexpr int kBarCols = 2 * kBarCount - 1;
constexpr int kBarRows = 19;

Field BarField() {
    Field field(kBarCols * 4, kBarRows * 4);
    for (int bar = 0; bar < kBarCount; ++bar) {
        for (int row = 0; row < kBarHeights[bar]; ++row) {
            field.FillCell(2 * bar, row, 0, 1.0f);
        }
    }
    return field;
}

int ColumnOfBar(int height) {
    for (int bar = 0; bar < kBarCount; ++bar) {
        if (kBarHeights[bar] == height) {
            return 2 * bar;
        }
    }
    return -1;
}

struct MaxBlobsCase {
    const char* name;
    float maxBlobs;
    int kept;
};

const MaxBlobsCase kMaxBlobsCases[] = {
    {"one keeps only the largest", 1.0f, 1},
    {"sixteen keeps sixteen", 16.0f, 16},
    {"eight point four rounds down", 8.4f, 8},
    {"eight point five rounds up", 8.5f, 9},
    {"zero clamps to one", 0.0f, 1},
    {"negative clamps to one", -3.0f, 1},
    {"above sixteen clamps to sixteen", 40.0f, 16},
    {"huge value clamps to sixteen", 3.0e38f, 16},
    {"NaN keeps the default eight", kNaN, 8},
    {"plus infinity clamps to sixteen", kInf, 16},
    {"minus infinity clamps to one", -kInf, 1},
};

TEST(FindBlobs, MaxBlobsKeepsTheLargestInAreaOrder) {
    const Field field = BarField();
    for (const MaxBlobsCase& c : kMaxBlobsCases) {
        SCOPED_TRACE(c.name);
        Detector detector;
        const std::vector<BlobDetection> blobs = detector.Find(field, 0, 0.5f, c.maxBlobs);
        std::vector<CellBox> want;
        for (int i = 0; i < c.kept; ++i) {
            const int height = kBarRows - i;
            const int col = ColumnOfBar(height);
            want.push_back({col, 0, col + 1, height, height});
        }
        ExpectBlobs(blobs, want, kBarCols, kBarRows);
    }
}

TEST(FindBlobs, ReadsOnlyTheChosenChannel) {
    // The chosen channel holds an L; every other channel is hot everywhere and would merge the
    // whole grid into one blob if it were read.
    for (int channel = 0; channel < 4; ++channel) {
        SCOPED_TRACE("channel " + std::to_string(channel));
        Field field = FromPicture({"....", ".#..", ".##.", "...."}, channel);
        for (int y = 0; y < field.height; ++y) {
            for (int x = 0; x < field.width; ++x) {
                for (int other = 0; other < 4; ++other) {
                    if (other != channel) {
                        field.At(x, y, other) = 5.0f;
                    }
                }
            }
        }
        Detector detector;
        ExpectBlobs(detector.Find(field, channel), {{1, 1, 3, 3, 3}}, 4, 4);
    }
}

TEST(FindBlobs, IgnoresTexelsPastTheLastWholeCell) {
    // A 16:9 field is 480 x 270: 67 cell rows, leaving texel rows 268 and 269 outside the grid.
    // Here the width, 14, likewise leaves texel columns 12 and 13 outside three whole cells.
    // Those stray texels are hot enough to occupy any cell they were averaged into.
    Field field(14, 270);
    for (int y = 0; y < field.height; ++y) {
        for (int x = 0; x < field.width; ++x) {
            if (y >= 268 || x >= 12) {
                field.At(x, y, 0) = 100.0f;
            }
        }
    }
    // A bar in the top-right whole cells, touching the ignored texels.
    for (int row = 64; row < 67; ++row) {
        field.FillCell(2, row, 0, 1.0f);
    }
    Detector detector;
    const std::vector<BlobDetection> blobs = detector.Find(field);
    ASSERT_EQ(blobs.size(), 1u);
    EXPECT_FLOAT_EQ(blobs[0].x0, 2.0f / 3.0f);
    EXPECT_FLOAT_EQ(blobs[0].y0, 64.0f / 67.0f);
    EXPECT_EQ(blobs[0].x1, 1.0f);
    EXPECT_EQ(blobs[0].y1, 1.0f); // the top edge of texel row 267, not of the field
    EXPECT_FLOAT_EQ(blobs[0].area, 3.0f / (3.0f * 67.0f));
}

struct BadInputCase {
    const char* name;
    int width;
    int height;
    size_t floats; // length of the copy; 16 x 16 texels need 1024
    int channel;
    bool findsBlob;
};

const BadInputCase kBadInputCases[] = {
    {"control: a complete copy finds the blob", 16, 16, 1024, 0, true},
    {"control: a longer copy is fine", 16, 16, 1124, 0, true},
    {"narrower than four texels", 3, 16, 192, 0, false},
    {"lower than four texels", 16, 3, 192, 0, false},
    {"zero size", 0, 0, 0, 0, false},
    {"negative width", -16, 16, 1024, 0, false},
    {"negative height", 16, -16, 1024, 0, false},
    {"copy one float short", 16, 16, 1023, 0, false},
    {"empty copy", 16, 16, 0, 0, false},
    {"channel above three", 16, 16, 1024, 4, false},
    {"negative channel", 16, 16, 1024, -1, false},
    {"huge size with a short copy", std::numeric_limits<int>::max(),
     std::numeric_limits<int>::max(), 1024, 0, false},
};

TEST(FindBlobs, RejectsInputsItCannotReadSafely) {
    for (const BadInputCase& c : kBadInputCases) {
        SCOPED_TRACE(c.name);
        // Everything hot: any copy that is read at all yields a blob.
        const std::vector<float> copy(c.floats, 1.0f);
        std::vector<uint8_t> occupancy;
        std::vector<int32_t> visited;
        const std::vector<BlobDetection> blobs =
            FindBlobs(copy, c.width, c.height, c.channel, 0.5f, 16.0f, occupancy, visited);
        EXPECT_EQ(blobs.size(), c.findsBlob ? 1u : 0u);
    }
}

// The detector, written out step by step in the plainest way: per-cell loops, a visited mark
// read for every neighbour, the stack popped from memory, a stable sort of every component.
// The optimised detector must agree with it exactly.
std::vector<BlobDetection> PlainDetector(const Field& field, float threshold, int keep) {
    const int cols = field.width / 4;
    const int rows = field.height / 4;
    const size_t width = static_cast<size_t>(field.width);
    std::vector<uint8_t> occupied(static_cast<size_t>(rows) * static_cast<size_t>(cols), 0);
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < cols; ++j) {
            float sum = 0.0f;
            for (int y = 4 * i; y < 4 * i + 4; ++y) {
                for (int x = 4 * j; x < 4 * j + 4; ++x) {
                    sum +=
                        field.texels[(static_cast<size_t>(y) * width + static_cast<size_t>(x)) * 4];
                }
            }
            occupied[static_cast<size_t>(i) * static_cast<size_t>(cols) + static_cast<size_t>(j)] =
                sum * 0.0625f > threshold;
        }
    }
    return PlainBlobComponents(occupied, rows, cols, static_cast<size_t>(keep));
}

struct RandomFieldCase {
    const char* name;
    int width, height;
    double density; // chance that a texel is lit
    int walks;      // random walks of lit cells laid over it, for long winding components
    uint32_t seed;
};

class AgreesWithPlainDetector : public testing::TestWithParam<RandomFieldCase> {};

TEST_P(AgreesWithPlainDetector, OnRandomFields) {
    const RandomFieldCase& c = GetParam();
    std::mt19937 random(c.seed);
    std::bernoulli_distribution lit(c.density);
    Field field(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            field.At(x, y, 0) = lit(random) ? 1.0f : 0.0f;
        }
    }
    const int cols = c.width / 4, rows = c.height / 4;
    for (int w = 0; w < c.walks; ++w) {
        int col = static_cast<int>(random() % static_cast<unsigned>(cols)),
            row = static_cast<int>(random() % static_cast<unsigned>(rows));
        for (int step = 0; step < 400; ++step) {
            field.FillCell(col, row, 0, 1.0f);
            const int direction = static_cast<int>(random() % 4);
            col = std::clamp(col + (direction == 0) - (direction == 1), 0, cols - 1);
            row = std::clamp(row + (direction == 2) - (direction == 3), 0, rows - 1);
        }
    }
    Detector detector;
    for (const int keep : {1, 16}) {
        const std::vector<BlobDetection> want = PlainDetector(field, 0.5f, keep);
        const std::vector<BlobDetection> got =
            detector.Find(field, 0, 0.5f, static_cast<float>(keep));
        ASSERT_EQ(got.size(), want.size()) << "keep " << keep;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got[i].x0, want[i].x0) << i;
            EXPECT_EQ(got[i].y0, want[i].y0) << i;
            EXPECT_EQ(got[i].x1, want[i].x1) << i;
            EXPECT_EQ(got[i].y1, want[i].y1) << i;
            EXPECT_EQ(got[i].area, want[i].area) << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(FindBlobs, AgreesWithPlainDetector,
                         testing::Values(RandomFieldCase{"SparseNoise", 480, 270, 0.45, 0, 1},
                                         RandomFieldCase{"HalfLit", 480, 270, 0.5, 0, 2},
                                         RandomFieldCase{"DenseNoise", 480, 270, 0.55, 0, 3},
                                         RandomFieldCase{"WindingWalks", 480, 270, 0.0, 12, 4},
                                         RandomFieldCase{"WalksInNoise", 200, 150, 0.5, 6, 5},
                                         RandomFieldCase{"OddSize", 483, 130, 0.5, 3, 6},
                                         RandomFieldCase{"OneRow", 480, 7, 0.5, 2, 7},
                                         RandomFieldCase{"OneColumn", 5, 300, 0.5, 2, 8}),
                         [](const testing::TestParamInfo<RandomFieldCase>& test) {
                             return std::string(test.param.name);
                         });

TEST(FindBlobs, ScratchLeftByAnEarlierCallDoesNotLeak) {
    Detector detector;
    // A large all-occupied grid leaves the scratch full of marks.
    const Field full = FromPicture({"########", "########", "########", "########", "########"});
    ExpectBlobs(detector.Find(full), {{0, 0, 8, 5, 40}}, 8, 5);

    const Field ell = FromPicture({"...", ".#.", ".##"});
    ExpectBlobs(detector.Find(ell), {{1, 0, 3, 2, 3}}, 3, 3);
    // The same field again: visited marks from the previous call must not hide the blob.
    ExpectBlobs(detector.Find(ell), {{1, 0, 3, 2, 3}}, 3, 3);

    // A rejected call in between leaves later calls unaffected.
    EXPECT_TRUE(
        FindBlobs({}, 16, 16, 0, 0.5f, 16.0f, detector.occupancy, detector.visited).empty());
    ExpectBlobs(detector.Find(full), {{0, 0, 8, 5, 40}}, 8, 5);
}

TEST(FindBlobs, VeryWideFieldKeepsEveryColumnInPlace) {
    // 1,100 texels make 275 cells per row, more than a 480-wide field ever has. A bar crosses
    // cells 250 to 260, and an L sits near the right edge.
    Field field(1100, 12);
    for (int col = 250; col <= 260; ++col) {
        field.FillCell(col, 1, 0, 1.0f);
    }
    field.FillCell(272, 0, 0, 1.0f);
    field.FillCell(273, 0, 0, 1.0f);
    field.FillCell(273, 1, 0, 1.0f);
    Detector detector;
    ExpectBlobs(detector.Find(field), {{250, 1, 261, 2, 11}, {272, 0, 274, 2, 3}}, 275, 3);
}

TEST(FindBlobs, DefaultFieldSizeWithManyComponents) {
    // 480 x 270 with a checkerboard of 2 x 2-cell squares: 990 four-cell components, so the
    // count cut and the equal-area order meet a long list. The survivors are the first 16 in
    // scan order: the bottom row of squares, left to right.
    Field field(480, 270);
    for (int row = 0; row < 66; ++row) {
        for (int col = 0; col < 120; ++col) {
            if ((row / 2 + col / 2) % 2 == 0) {
                field.FillCell(col, row, 0, 1.0f);
            }
        }
    }
    Detector detector;
    std::vector<CellBox> want;
    for (int i = 0; i < 16; ++i) {
        want.push_back({4 * i, 0, 4 * i + 2, 2, 4});
    }
    ExpectBlobs(detector.Find(field), want, 120, 67);
}

} // namespace
