/*
 * Collects frame times into running totals and writes them out as one averaged line per window.
 * Begin adopts the shared switch at intervals and notes the frame's start; End adds the CPU time
 * and, when the window is over, writes the line and restarts. GPU samples are counted apart from
 * frames, because they belong to earlier frames and may be fewer.
 */
#include "framework/perf/perf_window.h"

#include "framework/perf/log_folder.h"
#include "host/plugin_identity.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr double kCheckInterval = 3.0;
constexpr double kWindowLength = 5.0;

// The name the host shows, at most 16 characters: the identity record holds it without a
// terminator when it fills all 16.
std::string PluginName() {
    const ffgl::PluginInfo& info = GetPluginInfo();
    return std::string(info.PluginName, strnlen(info.PluginName, sizeof info.PluginName));
}

// Formats twice: the first call only measures, the second fills a buffer of that size. The
// arguments go through C varargs, so strings must be passed as c_str().
template <typename... Args> std::string Format(const char* format, Args... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    if (length <= 0) {
        return {};
    }
    // One extra character leaves room for the terminator that snprintf writes; pop_back removes it
    // again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format, args...);
    text.pop_back();
    return text;
}

} // namespace

bool PerfWindow::Begin(double now) {
    if (now >= nextCheck) {
        nextCheck = now + kCheckInterval;
        const PerfLogSwitch& logSwitch = RefreshPerfLogSwitch(now);
        // Copied at each check, so a log that moves while it is on goes to the new folder without
        // restarting the window.
        folder = logSwitch.folder;
        if (!logSwitch.on) {
            enabled = false;
            return false;
        }
        if (!enabled) {
            // Clears what an earlier, unfinished window left in the totals and sets a full window
            // length before the first line.
            Restart(now);
            enabled = true;
        }
    } else if (!enabled) {
        return false;
    }
    // Overwritten by each measured frame, so a frame that never reached End adds no CPU time to
    // the next one.
    frameStart = now;
    return true;
}

void PerfWindow::AddGpuSample(double milliseconds) {
    gpuTotal += milliseconds;
    gpuMax = std::max(gpuMax, milliseconds);
    ++gpuSamples;
}

void PerfWindow::End(double now, int width, int height, float scale) {
    if (!enabled) {
        return;
    }
    const double cpu = (now - frameStart) * 1000.0;
    cpuTotal += cpu;
    cpuMax = std::max(cpuMax, cpu);
    ++frames;
    if (now < nextWrite) {
        return;
    }
    WriteLine(now, width, height, scale);
    Restart(now);
}

void PerfWindow::Restart(double now) {
    nextWrite = now + kWindowLength;
    windowStart = now;
    cpuTotal = cpuMax = gpuTotal = gpuMax = 0.0;
    frames = gpuSamples = 0;
}

void PerfWindow::WriteLine(double now, int width, int height, float scale) const {
    const OutsideWorld& environment = CurrentOutsideWorld();
    // 300 frames in 5.01 s give 59.9 fps. The floor of 0.001 s prevents a division by zero, and -1
    // marks a window without GPU samples, which a real average cannot produce.
    const std::string line =
        Format("%s  %-16s  %5dx%-5d scale %3.0f%%  %5.1f fps  gpu %6.2f ms (max %6.2f)  cpu "
               "%5.2f ms (max %5.2f)\n",
               environment.localTime().c_str(), PluginName().c_str(), width, height,
               static_cast<double>(scale) * 100.0, frames / std::max(now - windowStart, 0.001),
               gpuSamples > 0 ? gpuTotal / gpuSamples : -1.0, gpuMax,
               cpuTotal / std::max(frames, 1), cpuMax);
    // A line that cannot be written is lost; the log must never disturb the show.
    environment.appendText(folder + "perf.log", line);
}
