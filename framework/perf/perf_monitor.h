#pragma once

// The performance log of one instance: about every 5 s, while the log is switched on, one
// line with the frame rate, the GPU frame time and the CPU frame time (average and maximum
// over the window) appended to "perf.log". Off by default and invisible to the host.
//
// A line, folded here:
//
//   2025-03-14 21:07:55  Quor Vantile       1920x1080  scale 100%   59.9 fps
//       gpu   4.21 ms (max   6.02)  cpu  1.13 ms (max  2.40)
//
// The frame pipeline calls PerfFrameBegin right after it reads the host viewport and
// PerfFrameEnd after the frame's last draw; a frame that fails in between is not counted.
// The CPU time is the steady clock between the two; the GPU time is the distance between two
// timestamps the GPU writes at the same points, read frames later (gpu_frame_timer.h), so
// the log never waits for the GPU. A window without any GPU result prints -1.00.
//
// Switching the log on and off, and where the file goes: log_folder.h. Costs while off: one
// clock read and a comparison per frame, and a look at the switch every 3 s.

#include "framework/perf/gpu_frame_timer.h"
#include "framework/perf/perf_window.h"

class PerfMonitor {
  public:
    // Deletes the instance's GPU queries (with its context current) and forgets the frames
    // in flight; the next measured frame makes them again. Safe twice.
    void Release() { gpu.Release(); }

    bool Enabled() const { return window.Enabled(); }
    const GpuFrameTimer& Gpu() const { return gpu; }

  private:
    friend void PerfFrameBegin(PerfMonitor& monitor);
    friend void PerfFrameEnd(PerfMonitor& monitor, int width, int height, float scale);

    PerfWindow window;
    GpuFrameTimer gpu;
};

// At the start of every frame, after the host viewport is read and before the first stage.
void PerfFrameBegin(PerfMonitor& monitor);
// After the last draw of a frame that completes: the host viewport's width and height and
// the render scale.
void PerfFrameEnd(PerfMonitor& monitor, int width, int height, float scale);
