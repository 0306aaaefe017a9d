// Tracked, labelled blobs end to end: moving bright squares through plugMain.

#include "tests/support/gl_fixture.h"
#include "tests/support/host_harness.h"

#include <array>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

using Rgba = std::array<float, 4>;

constexpr int kWidth = 640;
constexpr int kHeight = 360;

// Square centres in pixels at frame f: two squares drifting right, one up.
std::array<std::array<int, 2>, 2> Centres(int f) {
    return {{{120 + 3 * f, 120}, {420, 80 + 2 * f}}};
}

void DrawSquares(HostHarness& host, int frame, bool second = true) {
    const auto centres = Centres(frame);
    host.SetPicture([&](int x, int y) {
        for (size_t i = 0; i < (second ? 2u : 1u); ++i) {
            if (std::abs(x - centres[i][0]) < 24 && std::abs(y - centres[i][1]) < 24) {
                return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
            }
        }
        return Rgba{0.05f, 0.05f, 0.08f, 1.0f};
    });
}

// Plate pixels are light grey (0.95 at full alpha); the picture is dark except for the squares. A
// moving square's motion shows at its leading and trailing edges, so its plates sit up and
// to the right of either edge: look in a window around the square.
int PlatePixelsNear(const std::vector<uint8_t>& out, int cx, int cy) {
    int count = 0;
    for (int y = cy; y < cy + 60 && y < kHeight; ++y) {
        for (int x = cx - 40; x < cx + 80 && x < kWidth; ++x) {
            const uint8_t* p = &out[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            // Light grey, short of the squares' white; plates of young tracks are fainter.
            if (p[0] > 150 && p[0] < 250 && std::abs(p[0] - p[1]) < 4 &&
                std::abs(p[0] - p[2]) < 6) {
                ++count;
            }
        }
    }
    return count;
}

using BlobLabelsTest = GlTest;

TEST_F(BlobLabelsTest, MovingSquaresGetPlatesThatFollowThem) {
    HostHarness host(kWidth, kHeight, kWidth, kHeight);
    ASSERT_TRUE(host.Instantiate());
    ASSERT_EQ(host.SetParam("Smear", 0.0f), ffgl::kSuccess);
    // The inertia ride would carry the plates with the moving picture: they are looked for at
    // the squares' own places.
    ASSERT_EQ(host.SetParam("Inertia", 0.0f), ffgl::kSuccess);
    int frame = 0;
    for (; frame < 12; ++frame) {
        DrawSquares(host, frame);
        ASSERT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
        glFinish(); // as a host's swap would; the plugin itself never waits
    }
    KeepImage(host, "blobs");
    const std::vector<uint8_t> out = host.ReadOutput();
    for (const auto& centre : Centres(frame - 1)) {
        // A plate is 0.075 × 0.035 of the height, about 27 × 12 pixels here, minus letters.
        EXPECT_GT(PlatePixelsNear(out, centre[0], centre[1]), 150)
            << "plate near " << centre[0] << "," << centre[1] << ": "
            << PlatePixelsNear(out, centre[0], centre[1]);
    }
    // Far from both squares the picture is untouched.
    EXPECT_NEAR(out[(10 * kWidth + 600) * 4], 13, 1);
}

} // namespace
