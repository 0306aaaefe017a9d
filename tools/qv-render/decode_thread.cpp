/*
 * Reads frames on a background thread and pushes each into the queue when its time has come. Run
 * wraps Play so that a failure becomes a stored message, and Play leaves the timed waiting to
 * WaitUntil. The owner and the thread share `stopping`, `paused` and `error` under one mutex, and
 * `wake` cuts a wait short when either flag changes.
 */
#include "tools/qv-render/decode_thread.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <stdexcept>

namespace qvrender {
namespace {

using Clock = std::chrono::steady_clock;

// A clip running this far behind its pace starts its clock again instead of hurrying.
constexpr double kMostBehind = 0.25;

} // namespace

// The queue is held by reference and must outlive this object, since the thread pushes into it
// until the destructor has joined.
DecodeThread::DecodeThread(std::unique_ptr<FrameSource> first, Opener reopen_, Pacing pacing_,
                           LiveFrameQueue& queue_)
    : source(std::move(first)), reopen(std::move(reopen_)), pacing(pacing_), queue(queue_),
      thread([this] { Run(); }) {}

DecodeThread::~DecodeThread() {
    {
        // Setting the flag under the lock keeps WaitUntil from testing it, missing the
        // notification and then sleeping on.
        const std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void DecodeThread::SetPaused(bool paused_) {
    {
        const std::lock_guard<std::mutex> lock(mutex);
        paused = paused_;
    }
    wake.notify_all();
}

std::string DecodeThread::Error() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return error;
}

// An exception leaving a thread's function would terminate the program, so it is caught here.
// `error` is written before `ended`, so whoever sees Ended() return true can already read the
// reason.
void DecodeThread::Run() {
    try {
        Play();
    } catch (const std::exception& failure) {
        const std::lock_guard<std::mutex> lock(mutex);
        error = failure.what();
    }
    ended = true;
}

bool DecodeThread::WaitUntil(Clock::time_point& origin, double due) {
    std::unique_lock<std::mutex> lock(mutex);
    while (!stopping) {
        if (paused) {
            const auto pausedAt = Clock::now();
            wake.wait(lock, [this] { return stopping || !paused; });
            // Moving the origin by the length of the pause shifts all later due times with it:
            // after 3 seconds paused, the next frame is due 3 seconds later.
            origin += Clock::now() - pausedAt; // the clip resumes where it was
            continue;
        }
        const auto when = origin + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(due));
        if (Clock::now() >= when) {
            return true;
        }
        // Releases the mutex while asleep. A notification or a spurious wake-up merely goes round
        // the loop, which checks the flags and the time again.
        wake.wait_until(lock, when);
    }
    return false;
}

void DecodeThread::Play() {
    SourceFrame frame;
    Clock::time_point origin = Clock::now();
    double loopStart = 0.0;  // clip time of the current pass's start on the pacing clock
    double firstTime = 0.0;  // the clip's own time of its first frame
    double passLength = 0.0; // the clip's length, frame after the last included
    bool firstOfPass = true;
    int64_t framesThisPass = 0;
    const double frameLength = 1.0 / std::max(source->Format().frameRate.ToDouble(), 1e-3);
    while (true) {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            if (stopping) {
                return;
            }
        }
        if (!source->Next(frame)) {
            if (pacing == Pacing::kDevice) {
                return; // the device's input ended
            }
            // Without this, an input that opens but yields nothing would be reopened endlessly.
            if (framesThisPass == 0) {
                throw std::runtime_error("the input has no frames to play");
            }
            source = reopen();
            // The next pass begins where this one ended. Thirty frames at 30 per second end at
            // 29/30 + 1/30, so the second pass starts at 1.0.
            loopStart += passLength;
            firstOfPass = true;
            framesThisPass = 0;
            continue;
        }
        ++framesThisPass;
        if (pacing == Pacing::kClip) {
            if (firstOfPass) {
                firstTime = frame.time;
                firstOfPass = false;
            }
            const double due = loopStart + (frame.time - firstTime);
            passLength = frame.time - firstTime + frameLength;
            const double behind =
                std::chrono::duration<double>(Clock::now() - origin).count() - due;
            // With a frame due at 2.0 and the clock at 2.4, the origin moves 0.4 later and the
            // frame is due now. Smaller delays leave the origin alone, and later frames wait less
            // until the clip is back on time.
            if (behind > kMostBehind) {
                origin += std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(behind));
            }
            if (!WaitUntil(origin, due)) {
                return;
            }
        }
        queue.Push(frame);
    }
}

} // namespace qvrender
