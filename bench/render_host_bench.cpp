// qv-render's host against the effect it hosts: 120 frames of the built-in clip at
// 1280x720, written as H.264, through the tests' pass-through module (so nearly all the
// time is the host's own) and through Quor Vantile at its default parameters. The host must
// not be the bottleneck: with the pass-through it should reach at least three times the
// frame rate it reaches with the effect.
//
// Counters are milliseconds per frame by stage: source (generating), upload, effect calls,
// gpu_wait (the copy of the result, which waits for the frame's drawing: on Mesa's software
// rasteriser most of an effect's cost lands here), readback (un-premultiplying) and encode.

#include "tools/qv-render/render_job.h"

#include <benchmark/benchmark.h>

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr int kFrames = 120;
double passThroughFramesPerSecond = 0.0;

void RenderThrough(benchmark::State& state, const char* module, bool isPassThrough) {
    char folder[] = "/tmp/qv-render-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string output = std::string(folder) + "/clip.mp4";
    setenv("FX_DEMO_CLOCK", "1", 1); // the effect's clock follows the clip
    av_log_set_level(AV_LOG_ERROR);  // the encoder's statistics would fill the report
    qvrender::RenderOptions options;
    options.module = module;
    options.output = output;
    options.quiet = true;
    options.clip.width = 1280;
    options.clip.height = 720;
    options.clip.maxFrames = kFrames;

    qvrender::RenderReport report;
    for (auto _ : state) {
        qvrender::ProgressReporter progress(qvrender::ProgressReporter::Style::Silent, kFrames);
        try {
            report = qvrender::RenderClip(options, progress);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
    }
    std::remove(output.c_str());
    rmdir(folder);
    if (report.frames == 0) {
        return;
    }

    const double perFrame = 1000.0 / static_cast<double>(report.frames);
    const qvrender::StageTimes& s = report.stages;
    const double fps = static_cast<double>(report.frames) / report.seconds;
    state.counters["fps"] = fps;
    state.counters["source_ms"] = s.source * perFrame;
    state.counters["upload_ms"] = s.upload * perFrame;
    state.counters["effect_ms"] = s.effect * perFrame;
    state.counters["gpu_wait_ms"] = s.gpuWait * perFrame;
    state.counters["readback_ms"] = s.readback * perFrame;
    state.counters["encode_ms"] = s.encode * perFrame;
    state.counters["host_ms"] = (s.source + s.upload + s.readback + s.encode) * perFrame;
    if (isPassThrough) {
        passThroughFramesPerSecond = fps;
    } else if (passThroughFramesPerSecond > 0.0) {
        // Target: at least 3.
        state.counters["passthrough_speedup"] = passThroughFramesPerSecond / fps;
    }
}

void BM_RenderHostPassThrough(benchmark::State& state) {
    RenderThrough(state, QV_PASSTHROUGH_MODULE, true);
}
BENCHMARK(BM_RenderHostPassThrough)->Unit(benchmark::kSecond)->Iterations(1);

void BM_RenderHostQuorVantile(benchmark::State& state) {
    RenderThrough(state, QV_PLUGIN_MODULE, false);
}
BENCHMARK(BM_RenderHostQuorVantile)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace
