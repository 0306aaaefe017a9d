#pragma once

// The live player's input, decoded on a thread of its own into a LiveFrameQueue, so that the
// render loop never waits on it.
//
// A file or the built-in clip is paced here to its frames' times and starts again at its end
// (reopened: a clip of one picture plays as a still). A capture device paces itself: its
// frames are passed on as they come, and its end is the end of the input. While paused, a
// file or clip holds its place; a device keeps being read, and its frames are dropped by the
// queue. A decoder slower than the clip shows its frames late rather than catching up in a
// burst.

#include "tools/qv-render/frame_source.h"
#include "tools/qv-render/live_frame_queue.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qvrender {

class DecodeThread {
  public:
    using Opener = std::function<std::unique_ptr<FrameSource>()>;
    enum class Pacing { kClip, kDevice };

    // `first` is the opened input (opened by the caller, so that a bad input is reported
    // before any window); `reopen` opens it again to loop.
    DecodeThread(std::unique_ptr<FrameSource> first, Opener reopen, Pacing pacing,
                 LiveFrameQueue& queue);
    ~DecodeThread(); // stops the thread and waits for it
    DecodeThread(const DecodeThread&) = delete;
    DecodeThread& operator=(const DecodeThread&) = delete;

    void SetPaused(bool paused);
    // A device's input ended (a clip never ends).
    bool Ended() const { return ended; }
    // Why decoding stopped, when it failed; empty otherwise.
    std::string Error() const;

  private:
    void Run();
    void Play();
    // Waits until `due` on the steady clock, paused time not counted; false when stopping.
    bool WaitUntil(std::chrono::steady_clock::time_point& origin, double due);

    std::unique_ptr<FrameSource> source;
    Opener reopen;
    Pacing pacing;
    LiveFrameQueue& queue;
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    bool paused = false;
    std::string error;
    std::atomic<bool> ended{false};
    std::thread thread; // last: starts once everything above is ready
};

} // namespace qvrender
