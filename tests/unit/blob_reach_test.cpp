// The tile masks that let the label shader skip blobs. A mask missing a blob that draws in its
// tile would change the picture, so the masks are checked against a pixel-by-pixel reference
// of where each blob's plate, outline and connector show; and they must stay tight enough to
// be worth having.

#include "effect/blob_reach.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>
#include <string>

namespace {

struct Frame {
    float boxes[16][4] = {};
    int count = 0;
};

struct Masks {
    int32_t packed[kReachInts];

    uint16_t At(int column, int row) const { return ReachMaskAt(packed, column, row); }
    // The tile a uv falls in, as the shader finds it.
    uint16_t AtUv(double u, double v) const {
        const int column =
            std::clamp(static_cast<int>(std::floor(u * kReachColumns)), 0, kReachColumns - 1);
        const int row = std::clamp(static_cast<int>(std::floor(v * kReachRows)), 0, kReachRows - 1);
        return At(column, row);
    }
    int TilesWith(int blob) const {
        int tiles = 0;
        for (int row = 0; row < kReachRows; ++row) {
            for (int column = 0; column < kReachColumns; ++column) {
                tiles += (At(column, row) >> blob) & 1;
            }
        }
        return tiles;
    }
};

Masks Compute(const Frame& frame, float width, float height, float labels = 1.0f,
              float curves = 0.7f) {
    Masks masks;
    ComputeBlobReach({frame.boxes, frame.count, {width, height}, labels, curves}, masks.packed);
    return masks;
}

double SegmentDistance(double px, double py, double ax, double ay, double bx, double by) {
    const double dx = bx - ax, dy = by - ay;
    const double h =
        std::clamp(((px - ax) * dx + (py - ay) * dy) / std::max(dx * dx + dy * dy, 1e-8), 0.0, 1.0);
    return std::hypot(px - ax - dx * h, py - ay - dy * h);
}

// Whether blob i of the frame changes the pixel at P, in exact arithmetic, following the
// label body: plate strictly inside its rectangle, outline within 2.5 px of the box edge (for
// every id), connector within 1.2 px of its eight segments.
bool Draws(const Frame& frame, int i, double aspect, double pixel, double x, double y, bool labels,
           bool curves) {
    const float* b = frame.boxes[i];
    const double lox = b[0] * aspect, loy = b[1], hix = b[2] * aspect, hiy = b[3];
    const double cx = (lox + hix) / 2, cy = (loy + hiy) / 2;
    if (labels && x > cx + 0.02 && y > cy + 0.03 && x < cx + 0.095 && y < cy + 0.065) {
        return true;
    }
    const double dx = std::abs(x - cx) - (hix - lox) / 2;
    const double dy = std::abs(y - cy) - (hiy - loy) / 2;
    if (std::abs(std::max(dx, dy)) < 2.5 * pixel) {
        return true;
    }
    if (curves && i + 1 < frame.count) {
        const float* n = frame.boxes[i + 1];
        const double c2x = (n[0] + n[2]) / 2 * aspect, c2y = (n[1] + n[3]) / 2;
        const double mx = (cx + c2x) / 2, my = (cy + c2y) / 2 + 0.08;
        double ax = cx, ay = cy;
        for (int k = 1; k <= 8; ++k) {
            const double t = k / 8.0;
            const double bx = (1 - t) * ((1 - t) * cx + t * mx) + t * ((1 - t) * mx + t * c2x);
            const double by = (1 - t) * ((1 - t) * cy + t * my) + t * ((1 - t) * my + t * c2y);
            if (SegmentDistance(x, y, ax, ay, bx, by) < 1.2 * pixel) {
                return true;
            }
            ax = bx;
            ay = by;
        }
    }
    return false;
}

Frame RandomFrame(uint32_t seed, int count) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> position(-0.05f, 0.95f);
    std::uniform_real_distribution<float> size(0.005f, 0.3f);
    Frame frame;
    frame.count = count;
    for (int i = 0; i < count; ++i) {
        const float x = position(random), y = position(random);
        frame.boxes[i][0] = x;
        frame.boxes[i][1] = y;
        frame.boxes[i][2] = x + size(random);
        frame.boxes[i][3] = y + size(random);
    }
    return frame;
}

struct CoverCase {
    std::string name;
    int width, height;
    uint32_t seed;
    float labels, curves;
};

class BlobReachCovers : public ::testing::TestWithParam<CoverCase> {};

// Every pixel a blob draws on lies in a tile whose mask holds that blob, including pixels on
// tile boundaries and blobs hanging over the frame's edge.
TEST_P(BlobReachCovers, EveryPixelABlobDrawsOn) {
    const CoverCase& c = GetParam();
    const Frame frame = RandomFrame(c.seed, 16);
    const Masks masks = Compute(frame, static_cast<float>(c.width), static_cast<float>(c.height),
                                c.labels, c.curves);
    const double aspect = static_cast<double>(c.width) / c.height;
    const double pixel = 1.0 / c.height;
    int missed = 0, drawn = 0;
    for (int py = 0; py < c.height; ++py) {
        for (int px = 0; px < c.width; ++px) {
            const double u = (px + 0.5) / c.width, v = (py + 0.5) / c.height;
            const uint16_t mask = masks.AtUv(u, v);
            for (int i = 0; i < frame.count; ++i) {
                if (Draws(frame, i, aspect, pixel, u * aspect, v, c.labels > 0.5f,
                          c.curves > 0.0f)) {
                    ++drawn;
                    missed += ((mask >> i) & 1) == 0 ? 1 : 0;
                }
            }
        }
    }
    EXPECT_GT(drawn, 1000);
    EXPECT_EQ(missed, 0);
}

INSTANTIATE_TEST_SUITE_P(Frames, BlobReachCovers,
                         ::testing::Values(CoverCase{"Landscape480", 854, 480, 1, 1.0f, 0.7f},
                                           CoverCase{"Landscape720", 1280, 720, 2, 1.0f, 0.7f},
                                           CoverCase{"Portrait", 540, 960, 3, 1.0f, 0.7f},
                                           CoverCase{"TinyFrame", 40, 24, 4, 1.0f, 0.7f},
                                           CoverCase{"NoPlatesNoCurves", 960, 540, 5, 0.5f, 0.0f}),
                         [](const ::testing::TestParamInfo<CoverCase>& test) {
                             return test.param.name;
                         });

TEST(BlobReach, PlatesAndConnectorsFollowTheirParameters) {
    // A small box at the left, its plate to the right of it, a second blob far right.
    Frame frame;
    frame.count = 2;
    const float small[4] = {0.1f, 0.4f, 0.12f, 0.43f};
    const float far[4] = {0.8f, 0.4f, 0.82f, 0.43f};
    std::copy(small, small + 4, frame.boxes[0]);
    std::copy(far, far + 4, frame.boxes[1]);
    // The plate starts 0.02 right of the centre (0.11 uv at aspect 16:9), 0.03 up: uv about
    // (0.16, 0.47); the connector's top is 0.08 above the centres, about uv y 0.49.
    const struct {
        float labels, curves;
        bool plateTile, connectorTile;
    } cases[] = {{1.0f, 0.7f, true, true},
                 {0.5f, 0.7f, false, true},
                 {0.51f, 0.0f, true, false},
                 {0.0f, 0.0f, false, false}};
    for (const auto& c : cases) {
        const Masks masks = Compute(frame, 1920, 1080, c.labels, c.curves);
        EXPECT_EQ((masks.AtUv(0.17, 0.47) & 1) != 0, c.plateTile) << c.labels << " " << c.curves;
        EXPECT_EQ((masks.AtUv(0.45, 0.49) & 1) != 0, c.connectorTile)
            << c.labels << " " << c.curves;
        // The last blob has no connector of its own.
        EXPECT_EQ(masks.AtUv(0.45, 0.49) & 2, 0);
    }
}

TEST(BlobReach, InsideOfALargeBoxIsSkippedButItsEdgeIsNot) {
    Frame frame;
    frame.count = 1;
    const float large[4] = {0.1f, 0.1f, 0.9f, 0.9f};
    std::copy(large, large + 4, frame.boxes[0]);
    const Masks masks = Compute(frame, 1920, 1080, 0.0f, 0.0f);
    EXPECT_EQ(masks.AtUv(0.5, 0.5), 0);
    EXPECT_EQ(masks.AtUv(0.1, 0.5), 1);
    EXPECT_EQ(masks.AtUv(0.5, 0.9), 1);
    EXPECT_EQ(masks.AtUv(0.02, 0.02), 0);
    // A ring of tiles, not the whole box.
    EXPECT_LT(masks.TilesWith(0), kReachTiles / 3);
}

TEST(BlobReach, BlobCountIsClampedLikeTheShaderLoop) {
    const Frame many = RandomFrame(7, 16);
    const struct {
        int count;
        int bitsSet; // highest blob index with tiles, + 1
    } cases[] = {{-3, 0}, {0, 0}, {5, 5}, {16, 16}, {40, 16}};
    for (const auto& c : cases) {
        Frame frame = many;
        frame.count = c.count;
        const Masks masks = Compute(frame, 1280, 720);
        for (int blob = 0; blob < 16; ++blob) {
            EXPECT_EQ(masks.TilesWith(blob) > 0, blob < c.bitsSet) << c.count << " " << blob;
        }
    }
}

// Anything the geometry cannot be worked out for is drawn everywhere it might be.
TEST(BlobReach, UnknownGeometryReachesEveryTile) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float box[4];
        float width, height;
    } cases[] = {{"nan box", {nan, 0.2f, 0.3f, 0.3f}, 1920, 1080},
                 {"infinite box", {0.2f, 0.2f, inf, 0.3f}, 1920, 1080},
                 {"zero resolution", {0.2f, 0.2f, 0.3f, 0.3f}, 0, 0},
                 {"nan resolution", {0.2f, 0.2f, 0.3f, 0.3f}, nan, 1080}};
    for (const auto& c : cases) {
        Frame frame;
        frame.count = 1;
        std::copy(c.box, c.box + 4, frame.boxes[0]);
        EXPECT_EQ(Compute(frame, c.width, c.height).TilesWith(0), kReachTiles) << c.name;
    }
    // A NaN blob leaves the connector leading to it unknown: its predecessor reaches everywhere.
    Frame linked = RandomFrame(9, 2);
    linked.boxes[1][0] = nan;
    const Masks masks = Compute(linked, 1920, 1080);
    EXPECT_EQ(masks.TilesWith(0), kReachTiles);
    EXPECT_EQ(masks.TilesWith(1), kReachTiles);
}

TEST(BlobReach, BlobsOutsideTheFrameLandOnBorderTiles) {
    Frame frame;
    frame.count = 1;
    const float outside[4] = {1.3f, -0.4f, 1.35f, -0.35f};
    std::copy(outside, outside + 4, frame.boxes[0]);
    const Masks masks = Compute(frame, 1920, 1080, 1.0f, 0.7f);
    EXPECT_EQ(masks.At(kReachColumns - 1, 0), 1);
    EXPECT_EQ(masks.TilesWith(0), 1);
}

} // namespace
