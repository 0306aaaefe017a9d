#pragma once

// The framework's own clocks, driven by the host time and bar phase (not by the kit's
// frame clock): the frame interval used by smoothing and physics, and the bar count.

// dt from the host time: 1/60 when there is no valid previous time (negative, or not
// before now), else now − last clamped to [1/240, 1/15]. Updates lastTime to now.
float AdvanceFrameInterval(double hostTime, double& lastTime);

// Counts whole bars from wraps of the host's bar phase: a drop of more than half a bar
// is one bar boundary.
struct BeatClock {
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

    // Returns barCount + phase after counting this frame's phase.
    float Advance(float barPhase);
};
