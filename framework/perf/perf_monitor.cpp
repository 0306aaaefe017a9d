/*
 * Joins the averaging window and the GPU timer into one pair of frame hooks, with the window
 * deciding whether any GPU work is done.
 */
#include "framework/perf/perf_monitor.h"

#include "framework/perf/outside_world.h"

void PerfFrameBegin(PerfMonitor& monitor) {
    if (!monitor.window.Begin(CurrentOutsideWorld().now())) {
        return;
    }
    // Must follow the window's Begin, which may restart the window and would zero samples added
    // earlier.
    const GpuFrameTimer::Samples samples = monitor.gpu.Begin();
    for (int i = 0; i < samples.count; ++i) {
        monitor.window.AddGpuSample(samples.milliseconds[static_cast<size_t>(i)]);
    }
}

void PerfFrameEnd(PerfMonitor& monitor, int width, int height, float scale) {
    if (!monitor.window.Enabled()) {
        return;
    }
    monitor.gpu.End();
    monitor.window.End(CurrentOutsideWorld().now(), width, height, scale);
}
