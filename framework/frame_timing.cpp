/*
 * Turns host time, bar phase and smoothing strength into per-frame steps; callers own lastTime, so
 * several clocks can share AdvanceFrameInterval.
 */
#include "framework/frame_timing.h"

#include <algorithm>
#include <cmath>

float AdvanceFrameInterval(double hostTime, double& lastTime, double maxSeconds) {
    double dt = 1.0 / 60.0;
    if (!(lastTime < 0.0) && lastTime < hostTime) {
        dt = std::clamp(hostTime - lastTime, 1.0 / 240.0, maxSeconds);
    }
    lastTime = hostTime;
    return static_cast<float>(dt);
}

float BeatClock::Advance(float barPhase) {
    // 0.9 to 0.1 counts a bar; 0.5 to 0.4 does not.
    if (lastBarPhase - 0.5f > barPhase) {
        barCount += 1.0f;
    }
    lastBarPhase = barPhase;
    return barCount + barPhase;
}

float HoldRate(float edgeSmooth, float frameDt) {
    const float e = std::clamp(std::isnan(edgeSmooth) ? 0.0f : edgeSmooth, 0.0f, 1.0f);
    return 1.0f - std::pow(0.9f * e, 60.0f * frameDt);
}
