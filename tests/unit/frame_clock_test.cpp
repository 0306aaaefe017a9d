/*
 * Drives FrameClock through its two ways of advancing. AdvanceDemo follows tables of host times,
 * each table on a fresh clock so that no frame count or last time carries over from the case
 * before. Advance is held only to bounds and to its own earlier reading, because its time depends
 * on when the test runs.
 */
#include "host/frame_clock.h"

#include <gtest/gtest.h>

namespace {

TEST(FrameClock, DemoClockFollowsTheHostTime) {
    struct Step {
        double hostTime;
        float time;
        float deltaTime;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // At 4096.0 the time reads 0.0 and the delta is 0, although the host moved on by 0.1: the
    // wrapped time fell from 4095.9, which counts as stepping back.
    const Case cases[] = {
        {"steady", {{1.0, 1.0f, 0.25f}, {1.1, 1.1f, 0.1f}, {1.2, 1.2f, 0.1f}}},
        {"stepping back gives no time", {{5.0, 5.0f, 0.25f}, {4.0, 4.0f, 0.0f}}},
        {"a leap is cut to a quarter second", {{5.0, 5.0f, 0.25f}, {9.0, 9.0f, 0.25f}}},
        {"standing still", {{2.0, 2.0f, 0.25f}, {2.0, 2.0f, 0.0f}}},
        {"wraps every 4096 seconds",
         {{4095.9, 4095.9f, 0.25f}, {4096.0, 0.0f, 0.0f}, {4096.1, 0.1f, 0.1f}}},
        {"keeps the sign of negative time", {{-1.5, -1.5f, 0.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameClock clock;
        int frame = 0;
        for (const Step& step : c.steps) {
            clock.AdvanceDemo(step.hostTime);
            EXPECT_EQ(clock.Frame(), ++frame);
            // Near 4096 neighbouring floats lie about 0.00024 apart, so a much tighter tolerance
            // would fail on rounding alone.
            EXPECT_NEAR(clock.Time(), step.time, 1e-3);
            EXPECT_NEAR(clock.DeltaTime(), step.deltaTime, 1e-3);
        }
    }
}

TEST(FrameClock, WallClockCountsFromConstructionAndIsNotClamped) {
    FrameClock clock;
    EXPECT_EQ(clock.Frame(), 0);
    clock.Advance(0.0);
    EXPECT_EQ(clock.Frame(), 1) << "the first frame sends 1";
    const float first = clock.Time();
    EXPECT_GE(first, 0.0f);
    EXPECT_LT(first, 5.0f);
    clock.Advance(0.0);
    EXPECT_GE(clock.Time(), first);
    EXPECT_FLOAT_EQ(clock.DeltaTime(), clock.Time() - first);
}

} // namespace
