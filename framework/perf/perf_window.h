#pragma once

// One instance's averaging window of the performance log: frame rate, GPU and CPU frame
// times, written as one line to "perf.log" about every 5 s while the log is on.
//
// Every 3 s the instance adopts the process-wide switch (log_folder.h). An instance switched
// on starts a fresh window, so its first line comes 5 s later at the earliest; switched off,
// it stops measuring at once and the unfinished window is dropped. A frame counts when its
// end is reached: one that fails between the two hooks leaves no trace. The line is
// written whether or not the file can be opened; either way the next window starts.
//
// CPU only: the GPU frame times arrive through AddGpuSample (gpu_frame_timer.h).

#include <string>

class PerfWindow {
  public:
    // The begin hook's bookkeeping at `now` (steady seconds). True when the instance is on
    // and this frame is measured.
    bool Begin(double now);
    // A GPU frame time read back during this window, in ms.
    void AddGpuSample(double milliseconds);
    // The end hook's: counts the frame begun last and, once the window has run its 5 s,
    // appends its line and starts the next window. Width and height are the host viewport,
    // scale the render scale.
    void End(double now, int width, int height, float scale);

    bool Enabled() const { return enabled; }

  private:
    void Restart(double now);
    void WriteLine(double now, int width, int height, float scale) const;

    bool enabled = false;
    double nextCheck = 0.0;
    double nextWrite = 0.0;
    double windowStart = 0.0;
    double frameStart = 0.0;
    double cpuTotal = 0.0; // ms
    double cpuMax = 0.0;
    double gpuTotal = 0.0;
    double gpuMax = 0.0;
    int frames = 0;
    int gpuSamples = 0;
    std::string folder; // of "perf.log", ending in "/"; may be empty
};
