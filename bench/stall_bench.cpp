// A show in fast motion at 1280 x 720 (tests/support/show_sweep.h): every parameter moved
// through its thresholds and every option picked, one change every five frames, each frame
// timed. Side by side in one run: the plugin with its shader warm-up, and with "FX_WARMUP=0",
// each in a fresh GL context so that nothing is shared from the other. make bench runs it with
// Mesa's shader cache off, as on a machine that has never run the effect.
//
// Counters: the instantiation's time over the median frame's, the worst frame's ratio to the
// median of the frames after it, and the number of stalls (a frame over 2.5 times that median
// and 150 ms longer). The worst frames are printed with the change before each.

#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "tests/support/show_sweep.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFramesPerChange = 5;

void BM_ShowStalls(benchmark::State& state) {
    const bool warmUp = state.range(0) != 0;
    setenv("FX_WARMUP", warmUp ? "1" : "0", 1);
    const hostkit::EffectModule& module = hostkit::KeptModule(QV_PLUGIN_MODULE);
    const hostkit::EffectDescription effect = hostkit::DescribeEffect(module);
    for (auto _ : state) {
        auto context = std::make_unique<hostkit::HeadlessContext>();
        std::vector<showsweep::Change> changes;
        std::vector<showsweep::TimedFrame> frames;
        double instantiation = 0.0;
        try {
            hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
            const auto start = std::chrono::steady_clock::now();
            hostkit::EffectInstance instance(module, kWidth, kHeight);
            glFinish();
            instantiation =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            changes = showsweep::ShowChanges(effect, kWidth, kHeight);
            frames = showsweep::PlayShow(instance, effect, surface, changes, kFramesPerChange);
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            break;
        }
        context.reset();

        std::vector<double> seconds;
        for (const showsweep::TimedFrame& frame : frames) {
            seconds.push_back(frame.seconds);
        }
        std::nth_element(seconds.begin(),
                         seconds.begin() + static_cast<std::ptrdiff_t>(seconds.size() / 2),
                         seconds.end());
        const double median = seconds[seconds.size() / 2];
        const std::vector<showsweep::Stall> worst = showsweep::WorstRatios(frames, 5);
        std::printf("%s: instantiation %.3f s, median frame %.3f s\n",
                    warmUp ? "with the warm-up" : "FX_WARMUP=0", instantiation, median);
        for (const showsweep::Stall& stall : worst) {
            std::printf("  %s\n", showsweep::Describe(stall, changes).c_str());
        }
        state.counters["instantiation_over_frame"] = instantiation / median;
        state.counters["worst_ratio"] =
            worst.empty() ? 0.0 : worst.front().seconds / worst.front().medianAfter;
        state.counters["stalls"] = static_cast<double>(showsweep::FindStalls(frames).size());
    }
    unsetenv("FX_WARMUP");
}
BENCHMARK(BM_ShowStalls)
    ->ArgName("warm_up")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
