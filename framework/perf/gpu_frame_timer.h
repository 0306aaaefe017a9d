#pragma once

// GPU frame time without waiting for the GPU: a timestamp is written at the start and at the
// end of each measured frame, and the pair is read back on a later frame once GL says its
// results are available. Four pairs form a ring, so up to four frames can be in flight;
// while all four are, frames go untimed on the GPU rather than stall the host.
//
// The eight queries belong to the instance's GL context. They are made on the first measured
// frame and freed only by Release, with that context current; the next measured frame makes
// them again.

#include "host/gl_objects.h"

#include <array>

class GpuFrameTimer {
  public:
    static constexpr int kPairs = 4;

    struct Samples {
        int count = 0;
        std::array<double, kPairs> milliseconds{};
    };

    // Makes the queries on first use; reads back every pair whose results are available
    // (those with end after start become samples); then writes this frame's start timestamp
    // into the current pair unless that one is still in flight.
    Samples Begin();
    // Writes this frame's end timestamp into the current pair unless it is still in flight,
    // and moves on to the next pair.
    void End();
    // Deletes the eight queries and forgets what was in flight.
    void Release();

    bool QueriesExist() const { return created; }
    int PairsInFlight() const;

  private:
    bool Create();
    bool ResultsAvailable(const GlQuery& query) const;

    struct Pair {
        GlQuery start;
        GlQuery end;
        bool pending = false;
    };
    std::array<Pair, kPairs> pairs;
    int current = 0;
    bool created = false;
};
