// Field grid, render size, frame interval and beat clock: the pipeline's arithmetic.

#include "framework/field_grid.h"
#include "framework/frame_timing.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "framework/render_scale.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

TEST(FieldGrid, HeightFollowsTheViewportAspect) {
    struct Case {
        int width, height, fieldHeight;
    };
    // The heights fit a field 480 wide: 480 * 1080 / 1920 = 270, and 480 * 1920 / 1080 = 853.3
    // becomes 853. A very flat viewport would get 4.8 and is held at 16, while an empty one gets
    // the same 480 as a square.
    const Case cases[] = {
        {1920, 1080, 270}, {1280, 720, 270}, {1080, 1920, 853}, {640, 480, 360},
        {10000, 100, 16},  {0, 0, 480},      {1, 1, 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FieldHeightFor(c.width, c.height), c.fieldHeight) << c.width << " x " << c.height;
    }
}

TEST(RenderScale, OptionsAndAuto) {
    struct Case {
        const char* name;
        float option;
        int width, height;
        float scale;
        int renderWidth, renderHeight;
    };
    // Auto aims at the pixel count of 3840 x 2160: for 4096 x 2400 the scale is sqrt(8294400 /
    // 9830400) = 0.918559, giving 3762 x 2205 after rounding. 4000 x 2200 is slightly over that
    // count yet stays at full size. The floor of 16 changes the sides but not the reported scale.
    const Case cases[] = {
        {"auto at 3840x2160", 0, 3840, 2160, 1.0f, 3840, 2160},
        {"auto at 4000x2200", 0, 4000, 2200, 1.0f, 4000, 2200},
        {"auto at 4096x2400", 0, 4096, 2400, 0.918559f, 3762, 2205},
        {"auto at 7680x4320", 0, 7680, 4320, 0.5f, 3840, 2160},
        {"auto at 1x1", 0, 1, 1, 1.0f, 16, 16},
        {"full", 1, 7680, 4320, 1.0f, 7680, 4320},
        {"75%", 2, 1920, 1080, 0.75f, 1440, 810},
        {"50% at 1920x1080", 3, 1920, 1080, 0.5f, 960, 540},
        {"50% at 20x20 has a floor", 3, 20, 20, 0.5f, 16, 16},
        {"rounded option", 2.6f, 1920, 1080, 0.5f, 960, 540},
        {"unknown option is auto", 9, 1920, 1080, 1.0f, 1920, 1080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderSize size = ComputeRenderSize(c.option, c.width, c.height);
        EXPECT_NEAR(size.scale, c.scale, 1e-5);
        EXPECT_EQ(size.width, c.renderWidth);
        EXPECT_EQ(size.height, c.renderHeight);
    }
}

TEST(FrameInterval, FromTheHostTime) {
    struct Case {
        const char* name;
        double last, now;
        float dt;
    };
    // A missing, equal or later previous time gives 1/60. Real gaps are held between 1/240 and
    // 1/15, so a pause of one second counts as 1/15.
    const Case cases[] = {
        {"no previous time", -1.0, 5.0, 1.0f / 60.0f},
        {"time standing still", 5.0, 5.0, 1.0f / 60.0f},
        {"time running backwards", 5.0, 4.0, 1.0f / 60.0f},
        {"one second gap", 5.0, 6.0, 1.0f / 15.0f},
        {"one millisecond apart", 5.0, 5.001, 1.0f / 240.0f},
        {"thirty frames per second", 5.0, 5.0 + 1.0 / 30.0, 1.0f / 30.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call overwrites its second argument with the new time, even when the interval falls
        // back to 1/60, so it works on a copy of the table's value.
        double last = c.last;
        EXPECT_FLOAT_EQ(AdvanceFrameInterval(c.now, last), c.dt);
        EXPECT_EQ(last, c.now);
    }
}

TEST(BeatClock, CountsBarsFromPhaseWraps) {
    struct Case {
        const char* name;
        std::vector<float> phases;
        std::vector<float> clocks;
    };
    // A bar is added when the phase drops far enough: 0.8 to 0.1 counts, 0.6 to 0.2 does not. In
    // the last case the bars add up, so phase 0.9 after one wrap reads 1.9.
    const Case cases[] = {
        {"wrap", {0.90f, 0.95f, 0.05f}, {0.90f, 0.95f, 1.05f}},
        {"small drop is no bar", {0.6f, 0.2f}, {0.6f, 0.2f}},
        {"no phase reported", {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
        {"two wraps", {0.8f, 0.1f, 0.9f, 0.2f}, {0.8f, 1.1f, 1.9f, 2.2f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeatClock clock;
        for (size_t i = 0; i < c.phases.size(); ++i) {
            EXPECT_NEAR(clock.Advance(c.phases[i]), c.clocks[i], 1e-6);
        }
    }
}

TEST(FieldRates, SmootherAndMotionDecay) {
    // The rate fits 1 - (0.9 * s)^(60 * dt): for 0.8 it is 1 - 0.72 = 0.28 at 1/60 and 1 - 0.72^2
    // = 0.4816 at 1/30. A tiny setting gives exactly 1, not 0.999.
    EXPECT_NEAR(SmootherMinimumRate(0.8f, 1.0f / 60.0f), 0.28f, 1e-6);
    EXPECT_NEAR(SmootherMinimumRate(0.8f, 1.0f / 30.0f), 0.4816f, 1e-5);
    EXPECT_NEAR(SmootherMinimumRate(1.0f, 1.0f / 60.0f), 0.1f, 1e-6);
    EXPECT_EQ(SmootherMinimumRate(0.001f, 1.0f / 60.0f), 1.0f);
    EXPECT_EQ(SmootherMinimumRate(0.0f, 1.0f / 60.0f), 1.0f);

    // Decay is per sixtieth of a second, so a frame twice as long squares it: 0.9 becomes 0.81. A
    // setting of 1 is held to 0.999, so motion still fades, and a negative one gives 0.
    EXPECT_NEAR(MotionDecayFactor(0.9f, 1.0f / 60.0f), 0.9f, 1e-6);
    EXPECT_NEAR(MotionDecayFactor(0.9f, 1.0f / 30.0f), 0.81f, 1e-6);
    EXPECT_NEAR(MotionDecayFactor(1.0f, 1.0f / 60.0f), 0.999f, 1e-6);
    EXPECT_EQ(MotionDecayFactor(-0.5f, 1.0f / 60.0f), 0.0f);
}

} // namespace
