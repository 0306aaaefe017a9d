/*
 * Passes frames between two threads under one mutex, moving pictures instead of copying them.
 * Pictures circulate from Push through waiting to TakeNewest, and return to Push by way of spare.
 */
#include "tools/qv-render/live_frame_queue.h"

#include <utility>

namespace qvrender {

void LiveFrameQueue::Push(SourceFrame& frame) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (waiting.size() >= kCapacity) {
        // The dropped picture goes to spare first, so the caller can get it back below.
        spare.push_back(std::move(waiting.front()));
        waiting.pop_front();
        ++dropped;
    }
    waiting.push_back(std::move(frame));
    newestArrival = std::chrono::steady_clock::now();
    ++pushed;
    if (!spare.empty()) {
        frame = std::move(spare.back());
        spare.pop_back();
    }
}

bool LiveFrameQueue::TakeNewest(SourceFrame& frame,
                                std::chrono::steady_clock::time_point* arrived) {
    const std::lock_guard<std::mutex> lock(mutex);
    if (waiting.empty()) {
        return false;
    }
    if (arrived != nullptr) {
        *arrived = newestArrival;
    }
    // The newest is not a drop: with two waiting, one is counted.
    dropped += static_cast<int64_t>(waiting.size()) - 1;
    // The caller's old picture takes the newest one's place, so the loop below recycles it with
    // the skipped ones.
    std::swap(frame, waiting.back());
    while (!waiting.empty()) {
        spare.push_back(std::move(waiting.front()));
        waiting.pop_front();
    }
    while (spare.size() > kCapacity) {
        spare.pop_front();
    }
    return true;
}

int64_t LiveFrameQueue::Pushed() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return pushed;
}

int64_t LiveFrameQueue::Dropped() const {
    const std::lock_guard<std::mutex> lock(mutex);
    return dropped;
}

} // namespace qvrender
