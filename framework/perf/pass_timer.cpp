/*
 * Measures GPU stages with one elapsed-time query each and turns the results into a periodic
 * average. PassMark closes the running stage and opens the next; PassReport closes the last one,
 * collects the queries issued in this frame and adds them to the shared totals. Queries are made
 * lazily by the first mark, and a failed creation is tried again at the next mark.
 */
#include "framework/perf/pass_timer.h"

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFramesPerLine = 30;

struct PassTotals {
    bool on = false;
    int frames = 0; // since the last line
    std::array<double, kPassStageCount> milliseconds{};
};

// Read as the library loads: a host started with the variable set times every frame.
PassTotals totals{std::getenv("FX_PASS_TIMES") != nullptr, 0, {}};

} // namespace

void PassTimer::Release() {
    // Closes a running query before its object is deleted, and leaves no stage marked active for
    // the queries made later.
    EndActiveStage();
    for (GlQuery& query : queries) {
        query.Release();
    }
    issued.fill(false);
    created = false;
}

bool PassTimer::Create() {
    for (GlQuery& query : queries) {
        if (!query.Create()) {
            Release();
            return false;
        }
    }
    issued.fill(false);
    active = -1;
    created = true;
    return true;
}

void PassTimer::EndActiveStage() {
    if (active >= 0) {
        glEndQuery(GL_TIME_ELAPSED);
        active = -1;
    }
}

bool PassTimerOn() {
    return totals.on;
}

void PassMark(PassTimer& timer, PassStage stage) {
    if (!totals.on || timer.muted || (!timer.created && !timer.Create())) {
        return;
    }
    // GL allows only one elapsed-time query to be active at a time, so the previous one must end
    // before the next begins.
    timer.EndActiveStage();
    const size_t k = PassTimer::Index(stage);
    glBeginQuery(GL_TIME_ELAPSED, timer.queries[k].Get());
    timer.issued[k] = true;
    timer.active = static_cast<int>(k);
}

void PassReport(PassTimer& timer) {
    if (!totals.on || timer.muted) {
        return;
    }
    timer.EndActiveStage();
    for (size_t k = 0; k < timer.queries.size(); ++k) {
        // A stage that was not marked in this frame has no new result to read. It adds nothing to
        // its sum, yet the frame still counts in the average.
        if (!timer.issued[k]) {
            continue;
        }
        // Waits for the GPU: this is the timer's price.
        GLuint64 nanoseconds = 0;
        glGetQueryObjectui64v(timer.queries[k].Get(), GL_QUERY_RESULT, &nanoseconds);
        totals.milliseconds[k] += static_cast<double>(nanoseconds) / 1e6;
        timer.issued[k] = false;
    }
    if (++totals.frames < kFramesPerLine) {
        return;
    }
    // The sums are indexed by PassStage, so the labels below must keep the enum's order. A main
    // sum of 56.22 ms over 30 frames prints as 1.874.
    const auto& sum = totals.milliseconds;
    const double n = kFramesPerLine;
    std::fprintf(stderr,
                 "passes ms: stab %.3f fields %.3f hist %.3f pre %.3f state %.3f main %.3f blit "
                 "%.3f debris %.3f\n",
                 sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n, sum[4] / n, sum[5] / n, sum[6] / n,
                 sum[7] / n);
    totals.frames = 0;
    totals.milliseconds.fill(0.0);
}

void ResetPassTimer(bool on) {
    totals = PassTotals{on, 0, {}};
}
