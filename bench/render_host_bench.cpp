// qv-render's host against the effect it hosts: 120 frames of the built-in clip at 1280x720,
// written as H.264, through the host kit's pass-through module (so nearly all the time is
// the host's own) and through Quor Vantile at its default parameters. The host must not be
// the bottleneck: with the pass-through it should reach at least three times the frame rate
// it reaches with the effect.
//
// Both renders run in one benchmark, alternating, three rounds each, and the figures are the
// medians of each: the ratio does not depend on which of them the machine ran first.
//
// Counters are milliseconds per frame by stage, for the effect's median round: source
// (generating), upload, effect calls, gpu_wait (the copy of the result, which waits for the
// frame's drawing: on Mesa's software rasteriser most of an effect's cost lands here),
// readback (un-premultiplying) and encode; host_ms is what the host itself spent.

#include "tools/qv-render/render_job.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFrames = 120;
constexpr int kRounds = 3;

qvrender::RenderReport RenderThrough(const char* module, const std::string& output) {
    qvrender::RenderOptions options;
    options.module = module;
    options.output = output;
    options.quiet = true;
    options.clip.width = 1280;
    options.clip.height = 720;
    options.clip.maxFrames = kFrames;
    qvrender::ProgressReporter progress(qvrender::ProgressReporter::Style::Silent, kFrames);
    qvrender::RenderReport report = qvrender::RenderClip(options, progress);
    std::remove(output.c_str());
    return report;
}

double FramesPerSecond(const qvrender::RenderReport& report) {
    return static_cast<double>(report.frames) / report.seconds;
}

// The report of the round with the median frame rate.
const qvrender::RenderReport& Median(std::vector<qvrender::RenderReport>& reports) {
    std::sort(reports.begin(), reports.end(),
              [](const auto& a, const auto& b) { return FramesPerSecond(a) < FramesPerSecond(b); });
    return reports[reports.size() / 2];
}

void BM_RenderHostOverhead(benchmark::State& state) {
    char folder[] = "/tmp/qv-render-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string output = std::string(folder) + "/clip.mp4";
    setenv("FX_DEMO_CLOCK", "1", 1); // the effect's clock follows the clip
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics would fill the report
    std::vector<qvrender::RenderReport> passThrough;
    std::vector<qvrender::RenderReport> effect;
    for (auto _ : state) {
        try {
            for (int round = 0; round < kRounds; ++round) {
                passThrough.push_back(RenderThrough(QV_PASSTHROUGH_MODULE, output));
                effect.push_back(RenderThrough(QV_PLUGIN_MODULE, output));
            }
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    rmdir(folder);
    if (effect.empty() || passThrough.size() != effect.size()) {
        return;
    }
    const double passThroughFps = FramesPerSecond(Median(passThrough));
    const qvrender::RenderReport& report = Median(effect);
    const double perFrame = 1000.0 / static_cast<double>(report.frames);
    const qvrender::StageTimes& s = report.stages;
    state.counters["passthrough_fps"] = passThroughFps;
    state.counters["effect_fps"] = FramesPerSecond(report);
    state.counters["passthrough_speedup"] = passThroughFps / FramesPerSecond(report); // >= 3
    state.counters["source_ms"] = s.source * perFrame;
    state.counters["upload_ms"] = s.upload * perFrame;
    state.counters["effect_ms"] = s.effect * perFrame;
    state.counters["gpu_wait_ms"] = s.gpuWait * perFrame;
    state.counters["readback_ms"] = s.readback * perFrame;
    state.counters["encode_ms"] = s.encode * perFrame;
    state.counters["host_ms"] = (s.source + s.upload + s.readback + s.encode) * perFrame;
}
BENCHMARK(BM_RenderHostOverhead)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
