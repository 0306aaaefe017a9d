#pragma once

// Between the decode thread and the live render loop: the newest decoded frames, a few at
// most. The render loop never waits on it. A frame pushed into a full queue pushes the oldest
// out, and the render loop takes only the newest, dropping those before it: either way the
// frame piled up because the input runs faster than the display, and is counted as dropped.

#include "tools/qv-render/frame_source.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>

namespace qvrender {

class LiveFrameQueue {
  public:
    static constexpr size_t kCapacity = 2;

    // Takes the frame's contents; `frame` is left with a picture to decode into next.
    void Push(SourceFrame& frame);
    // The newest frame into `frame` (whose old picture is kept for reuse), and when it was
    // pushed into `arrived`; false when no frame came since the last call.
    bool TakeNewest(SourceFrame& frame, std::chrono::steady_clock::time_point* arrived = nullptr);

    int64_t Pushed() const;
    int64_t Dropped() const;

  private:
    mutable std::mutex mutex;
    std::deque<SourceFrame> waiting;
    std::chrono::steady_clock::time_point newestArrival;
    std::deque<SourceFrame> spare; // pictures handed back, so that decoding allocates nothing
    int64_t pushed = 0;
    int64_t dropped = 0;
};

} // namespace qvrender
