// The inertia ride on whole frames: a textured square moves right over camera grain, then
// stops. An effect whose body shows the position it samples makes the ride's displacement
// readable at every pixel, so the test sees exactly what moved: the square, by one vector,
// behind it while it speeds up, past it after the stop, and then nothing; the background
// never moves, and a still picture never rides.

#include "framework/fx_base.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr int kSide = 60;
constexpr int kBottom = 60;
constexpr int kStep = 5; // pixels a frame, 150 px/s at 30 frames a second
constexpr int kMovingFrames = 16;
constexpr int kFramesAfterStop = 45; // a second and a half: the spring settles

class UvProbeEffect : public FXBase {
  public:
    UvProbeEffect() {
        FinishConstruction("void main() { fragColor = vec4( i_uv / maxUV, 0.0, 1.0 ); }", true, 0,
                           2);
    }
};

enum class Scene { kGrain, kWall, kStill };

struct RideCase {
    const char* name;
    Scene scene;
    float inertia;
};

// What one frame of the probe shows.
struct FrameRide {
    int moved = 0;        // pixels that sample anywhere but their own position
    int movedOutside = 0; // of those, pixels that sample outside the square
    float spread = 0.0f;  // the largest difference between two moved pixels' offsets, px
    float offsetX = 0.0f; // the moved pixels' offset (sampled minus own position), px
};

int SquareLeft(int frame) {
    return 40 + kStep * std::clamp(frame, 0, kMovingFrames);
}

FrameRide ReadRide(const std::vector<float>& probe, int left) {
    FrameRide ride;
    float lowX = 1e9f, highX = -1e9f, lowY = 1e9f, highY = -1e9f;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float* texel =
                &probe[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
            const float sx = texel[0] * kWidth, sy = texel[1] * kHeight;
            const float dx = sx - (x + 0.5f), dy = sy - (y + 0.5f);
            if (std::abs(dx) < 0.01f && std::abs(dy) < 0.01f) {
                continue;
            }
            ++ride.moved;
            lowX = std::min(lowX, dx);
            highX = std::max(highX, dx);
            lowY = std::min(lowY, dy);
            highY = std::max(highY, dy);
            // A pixel of the square's edge samples across it where the field grid's texel
            // straddles the edge: 1.5 pixels of slack.
            const bool inside = sx > left - 1.5f && sx < left + kSide + 1.5f &&
                                sy > kBottom - 1.5f && sy < kBottom + kSide + 1.5f;
            ride.movedOutside += inside ? 0 : 1;
        }
    }
    if (ride.moved > 0) {
        ride.spread = std::max(highX - lowX, highY - lowY);
        ride.offsetX = (lowX + highX) * 0.5f;
    }
    return ride;
}

class RideLayersTest : public GlTest, public ::testing::WithParamInterface<RideCase> {};

TEST_P(RideLayersTest, TheSquareRidesWholeAndTheBackgroundStays) {
    const RideCase& c = GetParam();
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight, 0, 0, GL_RGBA32F);
    UvProbeEffect effect;
    ASSERT_TRUE(effect.InstantiateGL({0, 0, kWidth, kHeight}));
    effect.FindParam("Inertia")->SetValue(c.inertia);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> grain(-6, 6);

    float furthestBehind = 0.0f, furthestPast = 0.0f;
    FrameRide last;
    const int frames = kMovingFrames + kFramesAfterStop;
    for (int frame = 0; frame < frames; ++frame) {
        const int left = c.scene == Scene::kStill ? SquareLeft(0) : SquareLeft(frame);
        surface.SetPicture([&](int x, int y) {
            if (x >= left && x < left + kSide && y >= kBottom && y < kBottom + kSide) {
                const int u = x - left, v = y - kBottom;
                const float a = 0.5f + 0.25f * std::sin(u * 0.7f) * std::cos(v * 0.54f);
                return std::array<float, 4>{a, 0.9f - 0.6f * a,
                                            (u / 6 + v / 6) % 2 != 0 ? 0.7f : 0.35f, 1.0f};
            }
            float level = 0.35f;
            if (c.scene == Scene::kWall) {
                level += 0.15f * std::sin(x * 0.42f) * std::cos(y * 0.34f);
            }
            level += grain(random) / 255.0f;
            return std::array<float, 4>{level, level + 0.04f, level + 0.08f, 1.0f};
        });
        effect.SetHostTime(frame / 30.0);
        ASSERT_EQ(surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }),
                  ffgl::kSuccess);
        last = ReadRide(surface.ReadOutputFloats(), left);
        SCOPED_TRACE("frame " + std::to_string(frame));
        if (c.scene == Scene::kStill) {
            EXPECT_EQ(last.moved, 0);
            continue;
        }
        // One body, one displacement: a frayed ride moves neighbouring pixels differently.
        EXPECT_LT(last.spread, 0.01f);
        // What moves is the square: at most 1 % of the 40 px ring around it.
        const int ring = (kSide + 80) * (kSide + 80) - kSide * kSide;
        EXPECT_LE(last.movedOutside, ring / 100);
        // Shown at all, it is shown whole but for the edge strips the ride uncovers.
        if (std::abs(last.offsetX) > 2.0f) {
            EXPECT_GT(last.moved,
                      kSide * (kSide - 2 * static_cast<int>(std::abs(last.offsetX))) / 2);
        }
        if (frame < kMovingFrames) {
            furthestBehind = std::max(furthestBehind, last.offsetX);
        } else {
            furthestPast = std::min(furthestPast, last.offsetX);
        }
    }
    if (c.scene != Scene::kStill) {
        // The picture samples where the body was: to its left while it speeds up to the right,
        // to its right once it has stopped, and settles.
        EXPECT_GT(furthestBehind, 4.0f * c.inertia);
        EXPECT_LT(furthestPast, -2.0f * c.inertia);
        EXPECT_EQ(last.moved, 0) << "settled a second and a half after the stop";
    }
    effect.DeinstantiateGL();
}

INSTANTIATE_TEST_SUITE_P(Scenes, RideLayersTest,
                         ::testing::Values(RideCase{"OverGrain", Scene::kGrain, 1.0f},
                                           RideCase{"OverGrainAtInertiaTwo", Scene::kGrain, 2.0f},
                                           RideCase{"OverATexturedWall", Scene::kWall, 2.0f},
                                           RideCase{"StillPicture", Scene::kStill, 2.0f}),
                         [](const ::testing::TestParamInfo<RideCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
