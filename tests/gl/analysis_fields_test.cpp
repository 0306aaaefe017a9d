// The mask and motion fields, rendered by real frames and read back from the GPU.

#include "effect/velm_vantile.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Rgba = std::array<float, 4>;

// Half-float fields hold about three decimal digits near 1.
constexpr float kHalfTolerance = 2e-3f;

float Luma8(float grey) {
    const float q = std::round(grey * 255.0f) / 255.0f;
    return q; // a grey's luma is the grey: the weights sum to 1
}

float SmoothStep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// A 960 × 540 picture drawn into a 960 × 540 viewport: the field grid is 480 × 270 and each
// field texel's four taps land exactly on the centres of a 2 × 2 block of input pixels.
class AnalysisFieldsTest : public GlTest {
  protected:
    static constexpr int kWidth = 960;
    static constexpr int kHeight = 540;

    void SetUp() override {
        GlTest::SetUp();
        surface = std::make_unique<hostkit::HostSurface>(kWidth, kHeight, kWidth, kHeight);
        ffgl::Viewport viewport{0, 0, kWidth, kHeight};
        ASSERT_TRUE(effect.InstantiateGL(viewport));
        Set("Mix", 0.0f); // the main pass is not what these tests look at
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }

    void Set(const char* name, float value) {
        ffglqs::Param* param = effect.FindParam(name);
        ASSERT_NE(param, nullptr) << name;
        param->SetValue(value);
    }
    template <typename F> void Frame(F pixel) {
        surface->SetPicture(pixel);
        effect.SetHostTime(time);
        time += 1.0 / 60.0;
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
    }
    std::vector<float> Read(const RenderTarget& target) const {
        return ReadTextureFloats(target.Texture(), target.Width(), target.Height());
    }
    const RenderTarget& MaskField() const { return effect.Fields().mask.maskFieldPair.Current(); }
    const RenderTarget& MotionField() const {
        return effect.Fields().motion.motionFieldPair.Current();
    }
    static float At(const std::vector<float>& field, int x, int y, int channel) {
        return field[(static_cast<size_t>(y) * 480 + static_cast<size_t>(x)) * 4 +
                     static_cast<size_t>(channel)];
    }

    Velm_Vantile effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    double time = 0.0;
};

TEST_F(AnalysisFieldsTest, MaskModesOnPlainPictures) {
    struct Case {
        const char* name;
        float scope, maskSource;
        Rgba pixel;
        float r, a;
    };
    const Case cases[] = {
        {"alpha source, transparent", 1, 0, {0.8f, 0.8f, 0.8f, 0.0f}, 0.0f, 0.0f},
        {"alpha source, opaque grey", 1, 0, {0.5f, 0.5f, 0.5f, 1.0f}, 1.0f, Luma8(0.5f)},
        {"alpha source, half alpha", 1, 0, {0.5f, 0.5f, 0.5f, 0.5f}, Luma8(0.5f), 0.25f},
        {"full frame overrides the source", 0, 1, {0.0f, 0.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
        {"luma key below the band", 1, 1, {0.08f, 0.08f, 0.08f, 1.0f}, 0.0f, Luma8(0.08f)},
        {"luma key above the band", 1, 1, {0.16f, 0.16f, 0.16f, 1.0f}, 1.0f, Luma8(0.16f)},
        {"luma key in the band",
         1,
         1,
         {0.12f, 0.12f, 0.12f, 1.0f},
         SmoothStep(0.08f, 0.16f, Luma8(0.12f)),
         Luma8(0.12f)},
        {"luma key ignores transparent pixels", 1, 1, {1.0f, 1.0f, 1.0f, 0.0f}, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("Scope", c.scope);
        Set("Mask_Source", c.maskSource);
        Set("Edge_Smooth", 0.0f); // no temporal smoothing between cases
        Frame([&](int, int) { return c.pixel; });
        const std::vector<float> field = Read(MaskField());
        for (const auto& [x, y] : {std::pair{0, 0}, {240, 135}, {479, 269}}) {
            EXPECT_NEAR(At(field, x, y, 0), c.r, kHalfTolerance) << x << "," << y;
            EXPECT_NEAR(At(field, x, y, 3), c.a, kHalfTolerance) << x << "," << y;
            if (c.scope < 0.5f) { // whole picture: the blurs of a constant stay 1
                EXPECT_NEAR(At(field, x, y, 1), 1.0f, kHalfTolerance);
                EXPECT_NEAR(At(field, x, y, 2), 1.0f, kHalfTolerance);
            }
        }
    }
}

TEST_F(AnalysisFieldsTest, SingleLitTexelSpreadsWithTheKernelWeights) {
    Set("Scope", 1.0f); // alpha source
    Set("Edge_Smooth", 0.0f);
    // One opaque 2 × 2 block is exactly one field texel: (240, 135).
    Frame([](int x, int y) {
        const bool lit = (x == 480 || x == 481) && (y == 270 || y == 271);
        return Rgba{1.0f, 1.0f, 1.0f, lit ? 1.0f : 0.0f};
    });
    const std::vector<float> field = Read(MaskField());
    EXPECT_NEAR(At(field, 240, 135, 0), 1.0f, kHalfTolerance);
    EXPECT_NEAR(At(field, 241, 135, 0), 0.0f, kHalfTolerance);

    auto small = [](int i) { return std::exp(-static_cast<float>(i * i) / 8.0f); };
    auto large = [](int i) { return std::exp(-static_cast<float>(i * i) / 32.0f); };
    float smallSum = 0.0f;
    float largeSum = 0.0f;
    for (int i = -4; i <= 4; ++i)
        smallSum += small(i);
    for (int i = -7; i <= 7; ++i)
        largeSum += large(i);

    for (int dy = -5; dy <= 5; ++dy) {
        for (int dx = -5; dx <= 5; ++dx) {
            const float g = std::abs(dx) <= 4 && std::abs(dy) <= 4
                                ? small(dx) * small(dy) / (smallSum * smallSum)
                                : 0.0f;
            EXPECT_NEAR(At(field, 240 + dx, 135 + dy, 1), g, 2e-4f) << dx << "," << dy;
        }
    }
    // The wide kernel samples every third texel.
    for (int j = -3; j <= 3; ++j) {
        for (int i = -3; i <= 3; ++i) {
            const float b = large(i) * large(j) / (largeSum * largeSum);
            EXPECT_NEAR(At(field, 240 + 3 * i, 135 + 3 * j, 2), b, 2e-4f) << i << "," << j;
        }
    }
    EXPECT_NEAR(At(field, 241, 135, 2), 0.0f, 1e-5f);
}

TEST_F(AnalysisFieldsTest, SmootherFollowsSmallStepsAtItsRateAndTakesLargeOnesWhole) {
    Set("Scope", 1.0f);
    Set("Edge_Smooth", 0.8f); // amin 0.28 at 60 frames per second
    auto grey = [](float g) { return [g](int, int) { return Rgba{g, g, g, 1.0f}; }; };
    for (int i = 0; i < 3; ++i) {
        Frame(grey(0.4f)); // two warm-up frames, then a blend of equal fields
    }
    const float before = At(Read(MaskField()), 100, 100, 3);
    EXPECT_NEAR(before, Luma8(0.4f), kHalfTolerance);

    Frame(grey(0.45f));
    const float step = Luma8(0.45f) - Luma8(0.4f);
    EXPECT_NEAR(At(Read(MaskField()), 100, 100, 3), before + 0.28f * step, kHalfTolerance);

    Frame(grey(0.95f));
    EXPECT_NEAR(At(Read(MaskField()), 100, 100, 3), Luma8(0.95f), kHalfTolerance);
}

TEST_F(AnalysisFieldsTest, EdgeSmoothZeroLeavesTheFieldUnsmoothed) {
    Set("Scope", 1.0f);
    Set("Edge_Smooth", 0.0f);
    for (float g : {0.2f, 0.3f, 0.9f, 0.31f}) {
        Frame([g](int, int) { return Rgba{g, g, g, 1.0f}; });
        const std::vector<float> smoothed = Read(MaskField());
        const std::vector<float> unsmoothed = Read(effect.Fields().mask.maskWork);
        EXPECT_EQ(smoothed, unsmoothed);
    }
}

TEST_F(AnalysisFieldsTest, MotionWarmsUpThenDecaysItsHistory) {
    Set("Motion_Sens", 0.5f);
    Set("Motion_Decay", 0.9f);
    auto dark = [](int, int) { return Rgba{0.0f, 0.0f, 0.0f, 1.0f}; };
    auto square = [](int x, int y) {
        const bool inside = x >= 200 && x < 600 && y >= 100 && y < 400;
        const float v = inside ? 1.0f : 0.0f;
        return Rgba{v, v, v, 1.0f};
    };
    // The first two frames after allocation see no motion, even when the picture changes.
    Frame(dark);
    Frame(square);
    EXPECT_NEAR(At(Read(MotionField()), 200, 125, 1), 0.0f, kHalfTolerance);
    EXPECT_NEAR(At(Read(MotionField()), 200, 125, 0), 0.0f, kHalfTolerance);
    // Third frame: the square vanishes, which is motion against the second frame's luma.
    Frame(dark);
    std::vector<float> field = Read(MotionField());
    EXPECT_NEAR(At(field, 200, 125, 1), 1.0f, kHalfTolerance); // raw
    EXPECT_NEAR(At(field, 200, 125, 0), 1.0f, kHalfTolerance); // history
    EXPECT_NEAR(At(field, 20, 20, 0), 0.0f, kHalfTolerance);   // far outside
    // A still picture: no raw motion, and inside the uniform region the history decays by
    // exactly the per-frame factor.
    float expected = 1.0f;
    for (int i = 0; i < 4; ++i) {
        Frame(dark);
        expected *= 0.9f;
        field = Read(MotionField());
        EXPECT_NEAR(At(field, 200, 125, 1), 0.0f, kHalfTolerance);
        EXPECT_NEAR(At(field, 200, 125, 0), expected, kHalfTolerance);
    }
}

} // namespace
