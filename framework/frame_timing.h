#pragma once

// The framework's own clocks, driven by the host time and bar phase (not by the kit's
// frame clock): the frame interval used by smoothing and physics, and the bar count.

// dt from the host time: 1/60 when there is no valid previous time (negative, or not
// before now), else now − last clamped to [1/240, maxSeconds]. Updates lastTime to now.
// Smoothing and physics keep the 1/15 s default, so that a stalled host does not throw
// them; the presence model learns in real seconds at any frame rate, up to half a second.
constexpr double kMaxPhysicsInterval = 1.0 / 15.0;
constexpr double kMaxPresenceInterval = 0.5;
float AdvanceFrameInterval(double hostTime, double& lastTime,
                           double maxSeconds = kMaxPhysicsInterval);

// Counts whole bars from wraps of the host's bar phase: a drop of more than half a bar
// is one bar boundary.
struct BeatClock {
    float barCount = 0.0f;
    float lastBarPhase = 0.0f;

    // Returns barCount + phase after counting this frame's phase.
    float Advance(float barPhase);
};

// Rate at which a held value follows small changes under "Edge_Smooth" E: 1 − (0.9 × E)^(60 ×
// dt), so that the hold lasts as long at any frame rate. E is clamped to 0..1 (NaN counts as
// 0), which keeps the rate within 0..1: the input stabiliser and the mask field's smoother.
float HoldRate(float edgeSmooth, float frameDt);
