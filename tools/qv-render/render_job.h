#pragma once

// One render from start to finish: load and describe the effect, resolve the settings, open
// the clip and the output (so that mistakes surface before any GL work), then drive the
// effect frame by frame as an FFGL host does and write what it draws.

#include "tools/qv-render/progress_reporter.h"
#include "tools/qv-render/render_options.h"

#include <cstdint>
#include <string>

namespace qvrender {

// Where the wall-clock time of a render went, in seconds summed over all frames.
struct StageTimes {
    double source = 0.0; // decoding or generating
    double upload = 0.0; // premultiplying and copying into the input texture
    double effect = 0.0; // the effect's calls: time, beat, parameters, process
    // Starting the copy of the result and waiting for it. The effect's drawing, which the GPU
    // does after process returns, ends inside this wait; with Mesa's software rasteriser,
    // most of the effect's cost shows here.
    double gpuWait = 0.0;
    double readback = 0.0; // mapping the copied result and un-premultiplying it
    double encode = 0.0;   // encoding, writing, thumbnails for the sheet
};

struct RenderReport {
    int64_t frames = 0;
    int width = 0;
    int height = 0;
    double seconds = 0.0;
    double duration = 0.0; // of the output: the last frame's time plus a frame
    std::string audio;     // what became of the input's audio, when it had some
    StageTimes stages;
};

// Throws RenderError with one clear message on any failure, after removing partial output.
RenderReport RenderClip(const RenderOptions& options, ProgressReporter& progress);

// The one-line summary printed after a render; with `withStages`, time per frame by stage.
std::string FormatSummary(const RenderOptions& options, const RenderReport& report,
                          bool withStages);

} // namespace qvrender
