// How well the tracks follow real people: OpenCV's vtest.avi (people walking under a fixed
// camera, 10 fps, 768x576) from frame 400 on, scored against the walkers boxed by hand in
// bench/data/vtest_walkers.csv (qv-score's measures, IoU 0.3), for the plugin with each
// "Blob_Source" in kBlobSources and for OpenCV's MOG2 pipeline (bench/mog2_walker_tracker.h)
// on the same frames.
//
// The plugin's tracks are what a TUIO client receives: qv-render's core renders the clip
// in-process with --tracks, its effect clock following the clip as a live host's would at
// 10 fps. Each plugin row also runs the MOG2 pipeline, so that its time ratio comes from one
// run: ms_frame is the effect's own time per frame (its calls and the wait for its drawing on
// the software rasteriser), mog2_ms_frame the pipeline's (colour conversion, subtraction,
// morphology, components, tracking; decoding left out of both), vs_mog2 the first over the
// second. A source the module does not offer is skipped with a message.

#include "bench/mog2_walker_tracker.h"
#include "hostkit/effect_description.h"
#include "hostkit/effect_module.h"
#include "tools/qv-render/clip_reader.h"
#include "tools/qv-render/render_job.h"
#include "tools/qv-score/tracks_file_reader.h"
#include "tools/qv-score/truth_file.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

extern "C" {
#include <libavutil/log.h>
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

constexpr const char* kFootage = "/usr/share/doc/opencv-doc/examples/data/vtest.avi";
constexpr int kFirstFrame = 400;
constexpr double kFrameRate = 10.0;
constexpr int kWidth = 768;
constexpr int kHeight = 576;
constexpr double kIou = 0.3;
// Every option to compare; one the module does not have is skipped.
const char* const kBlobSources[] = {"Motion", "Presence"};

struct Timed {
    qvscore::Score score;
    double msPerFrame = 0.0;
};

void Report(benchmark::State& state, const qvscore::Score& s) {
    state.counters["recall"] = s.Recall();
    state.counters["false_pos"] = static_cast<double>(s.falsePositives);
    state.counters["id_switch"] = static_cast<double>(s.idSwitches);
    state.counters["mota"] = s.Mota();
    state.counters["ids_walker"] = s.idsPerWalker;
}

bool FootageThere(benchmark::State& state) {
    if (access(kFootage, R_OK) != 0) {
        state.SkipWithError("no vtest.avi: scripts/install-deps.sh --bench installs opencv-doc");
        return false;
    }
    return true;
}

Timed RunMog2(const qvscore::FrameBoxes& truth) {
    qvrender::ClipRequest request;
    request.start = kFirstFrame / kFrameRate;
    qvrender::ClipReader reader(kFootage, request);
    Mog2WalkerTracker tracker;
    qvscore::FrameBoxes tracks;
    qvrender::SourceFrame frame;
    cv::Mat bgr;
    double seconds = 0.0;
    int64_t number = 0;
    for (; reader.Next(frame); ++number) {
        const auto started = std::chrono::steady_clock::now();
        const cv::Mat rgba(frame.picture.height, frame.picture.width, CV_8UC4,
                           frame.picture.rgba.data());
        cv::cvtColor(rgba, bgr, cv::COLOR_RGBA2BGR);
        tracks[kFirstFrame + number] = tracker.Track(bgr);
        seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    }
    return {qvscore::ScoreTracks(truth, tracks, kIou),
            number > 0 ? 1000.0 * seconds / static_cast<double>(number) : 0.0};
}

// Whether the module's "Blob_Source" has an option of that label.
bool Offers(const std::string& source) {
    const hostkit::EffectModule module(QV_PLUGIN_MODULE);
    const hostkit::EffectDescription description = hostkit::DescribeEffect(module);
    const hostkit::ParameterDescription* parameter = description.FindParameter("Blob_Source");
    if (parameter == nullptr) {
        return false;
    }
    for (const hostkit::ParameterOption& option : parameter->options) {
        if (option.label == source) {
            return true;
        }
    }
    return false;
}

Timed RunPlugin(const std::string& source, const qvscore::FrameBoxes& truth,
                const std::string& folder) {
    qvrender::RenderOptions options;
    options.module = QV_PLUGIN_MODULE;
    options.input = kFootage;
    options.tracks = folder + "/" + source + ".jsonl";
    options.settings = {"Blob_Source=" + source};
    options.clip.start = kFirstFrame / kFrameRate;
    options.quiet = true;
    options.overwrite = true;
    qvrender::ProgressReporter progress(qvrender::ProgressReporter::Style::Silent, 0);
    const qvrender::RenderReport report = qvrender::RenderClip(options, progress);
    const qvscore::FrameBoxes tracks =
        qvscore::ReadTracksFile(options.tracks, {kFirstFrame, kWidth, kHeight});
    std::remove(options.tracks.c_str());
    const double perFrame = 1000.0 / static_cast<double>(report.frames);
    return {qvscore::ScoreTracks(truth, tracks, kIou),
            (report.stages.effect + report.stages.gpuWait) * perFrame};
}

void BM_TrackingQuality(benchmark::State& state, const std::string& source) {
    if (!FootageThere(state)) {
        return;
    }
    setenv("FX_DEMO_CLOCK", "1", 1); // the effect's clock follows the clip, as live at 10 fps
    setenv("FX_WARMUP", "0", 0);     // no frame deadline in a file
    av_log_set_level(AV_LOG_ERROR);
    char folder[] = "/tmp/qv-tracking-bench-XXXXXX";
    if (mkdtemp(folder) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    Timed plugin;
    Timed mog2;
    try {
        if (!Offers(source)) {
            rmdir(folder);
            state.SkipWithError(
                ("this module has no Blob_Source option \"" + source + "\" to score; skipped")
                    .c_str());
            return;
        }
        const qvscore::FrameBoxes truth = qvscore::ReadTruthFile(QV_TRUTH_FILE);
        for (auto _ : state) {
            plugin = RunPlugin(source, truth, folder);
            mog2 = RunMog2(truth);
        }
    } catch (const std::exception& error) {
        rmdir(folder);
        state.SkipWithError(error.what());
        return;
    }
    rmdir(folder);
    Report(state, plugin.score);
    state.counters["ms_frame"] = plugin.msPerFrame;
    state.counters["mog2_ms_frame"] = mog2.msPerFrame;
    state.counters["vs_mog2"] = plugin.msPerFrame / mog2.msPerFrame;
}

void BM_TrackingQualityMog2(benchmark::State& state) {
    if (!FootageThere(state)) {
        return;
    }
    Timed mog2;
    try {
        const qvscore::FrameBoxes truth = qvscore::ReadTruthFile(QV_TRUTH_FILE);
        for (auto _ : state) {
            mog2 = RunMog2(truth);
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    Report(state, mog2.score);
    state.counters["ms_frame"] = mog2.msPerFrame;
}

const bool kRegistered = [] {
    for (const char* source : kBlobSources) {
        benchmark::RegisterBenchmark(
            (std::string("BM_TrackingQuality/") + source).c_str(),
            [source](benchmark::State& state) { BM_TrackingQuality(state, source); })
            ->Unit(benchmark::kSecond)
            ->Iterations(1);
    }
    benchmark::RegisterBenchmark("BM_TrackingQuality/OpenCV_MOG2", BM_TrackingQualityMog2)
        ->Unit(benchmark::kSecond)
        ->Iterations(1);
    return true;
}();

} // namespace
