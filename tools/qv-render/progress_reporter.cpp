/*
 * Draws a one-line progress bar that rewrites itself in place, and prints a closing summary. Start
 * sets the frame count and the clock from which Update works out rate and time left; Finish or
 * Abandon then clears the line. The `drawn` flag records whether there is a bar to clear.
 */
#include "tools/qv-render/progress_reporter.h"

#include <algorithm>
#include <cmath>
#include <unistd.h>

namespace qvrender {
namespace {

// Rounds to whole seconds and treats negative times as zero: 125.4 gives "2:05".
std::string MinutesAndSeconds(double seconds) {
    const long long whole = std::llround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    return text;
}

} // namespace

ProgressReporter::Style ProgressReporter::StyleFor(std::FILE* stream, bool quiet) {
    if (quiet) {
        return Style::Silent;
    }
    return isatty(fileno(stream)) ? Style::Bar : Style::SummaryOnly;
}

ProgressReporter::ProgressReporter(Style style_, int64_t plannedFrames, std::FILE* stream_)
    : style(style_), planned(plannedFrames), stream(stream_) {}

std::string ProgressReporter::FormatBar(int64_t done, int64_t planned, double fps, int width) {
    // If more frames arrive than planned, the total grows with them. That keeps the fraction at 1
    // or below, so width - filled cannot go negative and wrap as a size. At 60 of 120 frames and
    // width 30, 15 cells are filled.
    const int64_t total = std::max(planned, done);
    const double fraction = total > 0 ? static_cast<double>(done) / total : 0.0;
    const int filled = static_cast<int>(std::lround(fraction * width));
    std::string bar = "[" + std::string(static_cast<size_t>(filled), '#') +
                      std::string(static_cast<size_t>(width - filled), '.') + "]";
    char text[128];
    std::snprintf(text, sizeof text, " %lld/%lld frames  %.1f fps  ETA %s",
                  static_cast<long long>(done), static_cast<long long>(total), fps,
                  fps > 0.0 ? MinutesAndSeconds(static_cast<double>(total - done) / fps).c_str()
                            : "-:--");
    return bar + text;
}

void ProgressReporter::Start(int64_t plannedFrames) {
    planned = plannedFrames;
    started = Clock::now();
}

void ProgressReporter::Update(int64_t framesDone) {
    if (style != Style::Bar) {
        return;
    }
    const auto now = Clock::now();
    // The first call draws at once; later ones wait until 100 ms have passed since the last
    // drawing.
    if (drawn && now - lastDrawn < std::chrono::milliseconds(100)) {
        return;
    }
    const double elapsed = std::chrono::duration<double>(now - started).count();
    const double fps = elapsed > 0.0 ? framesDone / elapsed : 0.0;
    // The carriage return goes back to the line's start and the escape sequence erases what a
    // longer earlier bar left at the end.
    std::fprintf(stream, "\r%s\x1b[K", FormatBar(framesDone, planned, fps).c_str());
    std::fflush(stream);
    lastDrawn = now;
    drawn = true;
}

void ProgressReporter::Finish(const std::string& summary) {
    if (style == Style::Silent) {
        return;
    }
    if (drawn) {
        std::fputs("\r\x1b[K", stream);
    }
    std::fprintf(stream, "%s\n", summary.c_str());
    std::fflush(stream);
}

void ProgressReporter::Abandon() {
    // `drawn` is set in the Bar style alone, so nothing is sent to a log or pipe.
    if (drawn) {
        std::fputs("\r\x1b[K", stream);
        std::fflush(stream);
        drawn = false;
    }
}

} // namespace qvrender
