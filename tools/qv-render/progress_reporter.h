#pragma once

// Progress on standard error: on a terminal a bar with frames, frame rate and time left,
// redrawn a few times a second; otherwise (a log, a pipe) one summary line at the end.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

namespace qvrender {

class ProgressReporter {
  public:
    enum class Style { Bar, SummaryOnly, Silent };

    // Bar when `stream` is a terminal, SummaryOnly otherwise; Silent when quiet.
    static Style StyleFor(std::FILE* stream, bool quiet);

    ProgressReporter(Style style, int64_t plannedFrames, std::FILE* stream = stderr);

    // Restarts the clock for a render of `plannedFrames`.
    void Start(int64_t plannedFrames);
    void Update(int64_t framesDone);
    // Ends the bar and prints `summary` (one line, without the newline).
    void Finish(const std::string& summary);
    // Clears the bar so that an error message starts on a clean line.
    void Abandon();

    // "[#####.....]  42/120 frames  23.5 fps  ETA 0:03"
    static std::string FormatBar(int64_t done, int64_t planned, double fps, int width = 30);

  private:
    using Clock = std::chrono::steady_clock;

    Style style;
    int64_t planned;
    std::FILE* stream;
    Clock::time_point started = Clock::now();
    Clock::time_point lastDrawn{};
    bool drawn = false;
};

} // namespace qvrender
