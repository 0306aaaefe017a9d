/*
 * Rotates through pairs of timestamp queries so that a frame's GPU time can be collected on a
 * later frame. Begin drains the finished pairs and stamps a start; End stamps the end, marks the
 * pair pending and moves the ring on. When a frame stops before End, its pair is not pending and
 * the next Begin stamps the start afresh.
 */
#include "framework/perf/gpu_frame_timer.h"

GpuFrameTimer::Samples GpuFrameTimer::Begin() {
    Samples samples;
    if (!created && !Create()) {
        return samples;
    }
    for (Pair& pair : pairs) {
        // Both are asked: reading a result that is not there yet would wait for the GPU.
        if (!pair.pending || !ResultsAvailable(pair.end) || !ResultsAvailable(pair.start)) {
            continue;
        }
        GLuint64 start = 0;
        GLuint64 end = 0;
        glGetQueryObjectui64v(pair.start.Get(), GL_QUERY_RESULT, &start);
        glGetQueryObjectui64v(pair.end.Get(), GL_QUERY_RESULT, &end);
        pair.pending = false;
        // Both values are unsigned, so an end before its start would wrap to a huge time. A start
        // of 1,000,000 ns and an end of 5,210,000 ns give 4.21 ms.
        if (start < end) {
            samples.milliseconds[static_cast<size_t>(samples.count++)] =
                static_cast<double>(end - start) / 1e6;
        }
    }
    // Tested after the read-back, so a pair freed just above can be reused in this same frame.
    if (!pairs[static_cast<size_t>(current)].pending) {
        glQueryCounter(pairs[static_cast<size_t>(current)].start.Get(), GL_TIMESTAMP);
    }
    return samples;
}

void GpuFrameTimer::End() {
    Pair& pair = pairs[static_cast<size_t>(current)];
    if (!created || pair.pending) {
        return;
    }
    glQueryCounter(pair.end.Get(), GL_TIMESTAMP);
    pair.pending = true;
    current = (current + 1) % kPairs;
}

void GpuFrameTimer::Release() {
    for (Pair& pair : pairs) {
        pair.start.Release();
        pair.end.Release();
        pair.pending = false;
    }
    current = 0;
    created = false;
}

int GpuFrameTimer::PairsInFlight() const {
    int count = 0;
    for (const Pair& pair : pairs) {
        count += pair.pending ? 1 : 0;
    }
    return count;
}

bool GpuFrameTimer::Create() {
    Release();
    for (Pair& pair : pairs) {
        if (!pair.start.Create() || !pair.end.Create()) {
            // A half-made set is dropped and created stays false, so the next Begin tries again.
            Release();
            return false;
        }
    }
    created = true;
    return true;
}

bool GpuFrameTimer::ResultsAvailable(const GlQuery& query) const {
    GLint available = GL_FALSE;
    glGetQueryObjectiv(query.Get(), GL_QUERY_RESULT_AVAILABLE, &available);
    return available != GL_FALSE;
}
