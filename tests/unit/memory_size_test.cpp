// Sizes of the effect-memory targets: history and state capped at 1920 x 1080 pixels, the
// pre-pass with its 720-row floor, pixel budget and fixed size.

#include "framework/passes/memory_size.h"

#include <gtest/gtest.h>
#include <limits>

namespace {

struct CappedCase {
    const char* name;
    int width, height;
    float scale;
    TargetSize expected;
};

// The cap counts pixels, not sides, so portrait 1080 x 1920 passes untouched while 3840 x 2160
// shrinks evenly to 1920 x 1080. At the low end, 10 x 4 at half scale would be 5 x 2, and both
// sides are raised to 8.
TEST(MemorySize, HistoryAndStateAreCappedAtFullHd) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const CappedCase cases[] = {
        {"half of 1080p", 1920, 1080, 0.5f, {960, 540}},
        {"half of 4K", 3840, 2160, 0.5f, {1920, 1080}},
        {"all of 4K, capped", 3840, 2160, 1.0f, {1920, 1080}},
        {"tiny output keeps 8", 10, 4, 0.5f, {8, 8}},
        {"portrait", 1080, 1920, 1.0f, {1080, 1920}},
        {"not a number counts as 1", 640, 360, nan, {640, 360}},
        {"a huge scale keeps the shape", 640, 360, 1e30f, {1920, 1080}},
    };
    for (const CappedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TargetSize size = CappedMemorySize(c.width, c.height, c.scale);
        EXPECT_EQ(size, c.expected);
        // One factor becomes a double first, so a wrongly huge size cannot overflow int and slip
        // under the cap.
        EXPECT_LE(static_cast<double>(size[0]) * size[1], kMemoryPixelCap);
    }
}

struct PreCase {
    const char* name;
    int renderWidth, renderHeight;
    int fixed[2];
    TargetSize expected;
};

TEST(MemorySize, PrePassKeepsItsRowsBudgetAndFixedSize) {
    // At scale 0.5, 1920 x 1080 would give 540 rows, so the floor lifts it to 1280 x 720. 3840 x
    // 2160 would give 2073600 pixels, twice the budget, so both sides shrink by the square root of
    // a half, to 1357 and 763 after rounding down.
    const PreCase cases[] = {
        {"1080p keeps 720 rows", 1920, 1080, {0, 0}, {1280, 720}},
        {"720p gets full size", 1280, 720, {0, 0}, {1280, 720}},
        {"360p gets full size", 640, 360, {0, 0}, {640, 360}},
        {"4K is held to the budget", 3840, 2160, {0, 0}, {1357, 763}},
        {"portrait 1080p", 1080, 1920, {0, 0}, {540, 960}},
        {"fixed size", 1920, 1080, {64, 36}, {64, 36}},
        {"a fixed side of 0 is no fixed size", 1920, 1080, {64, 0}, {1280, 720}},
        {"a negative fixed side is no fixed size", 640, 360, {-5, 36}, {640, 360}},
    };
    for (const PreCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrePassSize(c.renderWidth, c.renderHeight, 0.5f, 1036800.0, c.fixed),
                  c.expected);
    }
    const int none[2] = {0, 0};
    // Full size is 230400 pixels; fitting 4096 takes a factor of 0.1333 per side, so 85.3 x 48
    // becomes 85 x 48.
    EXPECT_EQ(PrePassSize(640, 360, 0.5f, 100.0, none), (TargetSize{85, 48}))
        << "the budget is at least 4096 pixels";
    EXPECT_EQ(PrePassSize(640, 360, 1e30f, 1e300, none)[0], 1 << 20)
        << "no scale or budget converts out of range";
}

} // namespace
