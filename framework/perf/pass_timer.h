#pragma once

// The pass timer: the GPU time of the frame's eight stages, averaged over 30 frames and
// printed to standard error as one line,
//
//   passes ms: stab 0.012 fields 0.310 hist 0.000 pre 0.000 state 0.000 main 1.874 ...
//
// for finding which stage makes a show slow. It is on when "FX_PASS_TIMES" exists as the
// library loads, and stays as it was for the life of the process.
//
// It waits for every stage's result at the end of each frame, which serialises the CPU and
// the GPU: frame rates measured while it is on are not the show's. Use it to diagnose only.
//
// Each instance times its own stages with its own eight time-elapsed queries (query objects
// belong to one GL context); the 30-frame count and the sums are process-wide, so with
// several instances a line covers the last 30 frames of all of them together.

#include "host/gl_objects.h"

#include <array>

// Frame order; a stage runs from its mark to the next one.
enum class PassStage { kStab, kFields, kHist, kPre, kState, kMain, kBlit, kDebris };
constexpr int kPassStageCount = 8;

class PassTimer {
  public:
    // Ends the stage being timed, if any, and deletes the queries (with the instance's
    // context current); the next mark makes them again. Safe twice.
    void Release();

    // The query of a stage, 0 before the first mark (tests).
    GLuint Query(PassStage stage) const { return queries[Index(stage)].Get(); }
    // This timer neither times nor counts: the warm-up's offstage frames are not the show's.
    void Mute() { muted = true; }

  private:
    friend void PassMark(PassTimer& timer, PassStage stage);
    friend void PassReport(PassTimer& timer);

    static size_t Index(PassStage stage) { return static_cast<size_t>(stage); }
    bool Create();
    void EndActiveStage();

    std::array<GlQuery, kPassStageCount> queries;
    std::array<bool, kPassStageCount> issued{};
    int active = -1; // the stage being timed, -1 for none
    bool created = false;
    bool muted = false;
};

// Whether the pass timer is on.
bool PassTimerOn();

// At the start of each stage: ends the timing of the previous stage and starts this one's.
// Does nothing while the pass timer is off.
void PassMark(PassTimer& timer, PassStage stage);
// After the frame's last draw, before PerfFrameEnd: ends the last stage, waits for every
// stage's result and adds it to the sums; every 30th frame prints the averages and starts
// over. Does nothing while the pass timer is off.
void PassReport(PassTimer& timer);

// Switches the timer on or off and zeroes the frame count and sums (tests: the switch is
// otherwise read once, at load).
void ResetPassTimer(bool on);
