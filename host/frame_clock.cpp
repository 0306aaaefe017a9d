/*
 * Advances the frame count, time and delta once per call, from the host's time or the system
 * clock. Both steps subtract lastTime before overwriting it, so that order must stay.
 */
#include "host/frame_clock.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

int64_t WallClockNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

bool DemoClockEnabled() {
    static const bool enabled = std::getenv("FX_DEMO_CLOCK") != nullptr;
    return enabled;
}

FrameClock::FrameClock() : constructedNanoseconds(WallClockNanoseconds()) {}

void FrameClock::Advance(double hostTime) {
    if (DemoClockEnabled()) {
        AdvanceDemo(hostTime);
    } else {
        AdvanceWallClock(WallClockNanoseconds());
    }
}

void FrameClock::AdvanceDemo(double hostTime) {
    ++frame;
    // fmod keeps the host time's sign, as the demo clock wants.
    time = static_cast<float>(std::fmod(hostTime, 4096.0));
    float delta = time - lastTime;
    if (delta > 0.25f) {
        // A host time jumping from 10 to 12 seconds yields 0.25, not 2.
        delta = 0.25f;
    } else if (!(delta > 0.0f)) {
        // The negated test also catches NaN, and the wrap at 4096 (4095.9 to 0.1) gives 0 instead
        // of a large negative step.
        delta = 0.0f;
    }
    deltaTime = delta;
    lastTime = time;
}

void FrameClock::AdvanceWallClock(int64_t nowNanoseconds) {
    ++frame;
    const int64_t elapsed = nowNanoseconds - constructedNanoseconds;
    time = static_cast<float>(static_cast<double>(elapsed) / 1000000.0 / 1000.0);
    deltaTime = time - lastTime;
    lastTime = time;
}
