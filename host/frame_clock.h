#pragma once

// Per-instance clock behind the `time`, `deltaTime` and `frame` uniforms, advanced once at
// the start of every frame. Normally it runs on the wall clock from the instance's
// construction; with FX_DEMO_CLOCK in the environment (checked once per process, at the
// first frame of any instance) it follows the host time instead, so renders repeat exactly.

#include <cstdint>

class FrameClock {
  public:
    FrameClock();

    // hostTime is the host's time in seconds (code 20).
    void Advance(double hostTime);

    int32_t Frame() const { return frame; }
    float Time() const { return time; }
    float DeltaTime() const { return deltaTime; }

    // The demo-clock step, apart so it can be checked without the environment.
    void AdvanceDemo(double hostTime);
    void AdvanceWallClock(int64_t nowNanoseconds);

  private:
    int32_t frame = 0;
    float time = 0.0f;
    float deltaTime = 0.0f;
    float lastTime = 0.0f;
    int64_t constructedNanoseconds = 0;
};

// Whether FX_DEMO_CLOCK was set when the first frame ran; fixed from then on.
bool DemoClockEnabled();
