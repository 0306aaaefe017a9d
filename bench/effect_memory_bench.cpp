// What effect memory and the performance log add to a frame at 1920 x 1080, measured side by
// side in one run. The frame is that of an effect whose own body is a plain copy of the
// picture (BM_MemoryFrame), so the framework's fixed passes are all there is; each addition
// is measured on its own, as the frame runs it, and set against that frame or against a plain
// full-screen copy (bench_support.h), both measured in the same run:
//
//   BM_HistoryCapture   the history stage as a steady frame runs it: four echoes at half
//                       size, one captured every 0.1 s while the host time moves by 1/60 s.
//                       Target: "with_frame", (frame + capture) / frame, at most 1.03.
//   BM_TrivialPrePass   a pre-pass that only writes its position, at its 1280 x 720 for this
//                       size. Target: "copies" at most 0.6.
//   BM_PerfLogHooks     a plain copy inside the performance log's frame hooks, the log on and
//                       writing into a scratch folder. Target: "with_frame",
//                       (frame + hooks - copy) / frame, at most 1.02.

#include "bench/bench_support.h"
#include "framework/pass_draw.h"
#include "framework/passes/history.h"
#include "framework/perf/log_folder.h"
#include "framework/perf/outside_world.h"
#include "framework/perf/perf_monitor.h"
#include "host/screen_quad.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"

#include <array>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

// Frames of the copy effect at full render scale.
class MemoryFrames {
  public:
    MemoryFrames() : surface(kWidth, kHeight) {
        ready = effect.InstantiateGL({0, 0, kWidth, kHeight});
        effect.FindParam("Render_Scale")->SetValue(1.0f);
        for (int i = 0; ready && i < 3; ++i) {
            Frame(hostkit::FrameCheck::kStateAndErrors);
        }
    }
    ~MemoryFrames() { effect.DeinstantiateGL(); }
    MemoryFrames(const MemoryFrames&) = delete;
    MemoryFrames& operator=(const MemoryFrames&) = delete;

    bool Ready() const { return ready; }
    // One frame, finished.
    void Frame(hostkit::FrameCheck check = hostkit::FrameCheck::kNone) {
        effect.SetHostTime(time += 1.0 / 60.0);
        surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }, check);
        glFinish();
    }

  private:
    bench::ReferenceSurface surface;
    bench::CopyEffect effect;
    double time = 0.0;
    bool ready = false;
};

// The frame the additions are set against, in milliseconds; 0 when there is none.
double MemoryFrameMs() {
    return bench::ReferenceMs("memory frame", [] {
        MemoryFrames frames;
        return frames.Ready() ? bench::MedianMs([&] { frames.Frame(); }) : 0.0;
    });
}

void BM_MemoryFrame(benchmark::State& state) {
    MemoryFrames frames;
    if (!frames.Ready()) {
        state.SkipWithError("no instance");
        return;
    }
    for (auto _ : state) {
        frames.Frame();
    }
    frames.Frame(hostkit::FrameCheck::kStateAndErrors);
}
BENCHMARK(BM_MemoryFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_HistoryCapture(benchmark::State& state) {
    const double frameMs = MemoryFrameMs();
    bench::ReferenceSurface surface(kWidth, kHeight);
    ScreenQuad quad;
    HistoryStage history;
    ShaderProgram& copy = history.copyProgram;
    const bench::ReleasedAtEnd owners(history, copy, quad);
    if (copy.Compile(shaders::kPassVertex, shaders::kHistoryCopy) && quad.Create()) {
        surface.EnterFrameState();
        HistoryInputs inputs{surface.InputTexture(),
                             {1.0f, 1.0f},
                             4,
                             CappedMemorySize(kWidth, kHeight, 0.5f),
                             0.1f,
                             0.0};
        auto frame = [&] {
            inputs.now += 1.0 / 60.0;
            history.Run(quad, inputs);
            benchmark::DoNotOptimize(OrderEchoes(history, 4, inputs.now));
            glFinish();
        };
        frame(); // makes the targets and fills them
        const double ms = bench::TimedLoop(state, frame);
        bench::SetRatio(state, "with_frame", frameMs + ms, frameMs);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no history copy program");
    }
}
BENCHMARK(BM_HistoryCapture)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_TrivialPrePass(benchmark::State& state) {
    const double copyMs = bench::PlainCopyMs(kWidth, kHeight);
    bench::ReferenceSurface surface(kWidth, kHeight);
    const bench::CopyEffect effect(false, true);
    ShaderProgram pre;
    ScreenQuad quad;
    RenderTarget target;
    const bench::ReleasedAtEnd owners(pre, quad, target);
    const TargetSize size = PrePassSize(kWidth, kHeight, 0.5f, 1036800.0, effect.preFixedSize);
    if (pre.Compile(shaders::kEffectVertex, effect.FragmentHeader() + effect.PreSource()) &&
        quad.Create() && target.Allocate(size[0], size[1], GL_RGBA16F)) {
        surface.EnterFrameState();
        auto draw = [&] {
            DrawPass(target, pre, quad, {{0, "inputTexture", surface.InputTexture()}},
                     [&](ShaderProgram& p) {
                         const float maxUV[2] = {1.0f, 1.0f};
                         const float texel[2] = {1.0f / static_cast<float>(size[0]),
                                                 1.0f / static_cast<float>(size[1])};
                         glUniform2fv(p.FindUniform("maxUV"), 1, maxUV);
                         glUniform2fv(p.FindUniform("preTexel"), 1, texel);
                     });
            glFinish();
        };
        draw();
        bench::SetRatio(state, "copies", bench::TimedLoop(state, draw), copyMs);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no pre-pass");
    }
    state.counters["Mpixels"] = size[0] * size[1] / 1e6;
}
BENCHMARK(BM_TrivialPrePass)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The performance log switched on for the scope, writing into a scratch documents folder.
class PerfLogOn {
  public:
    PerfLogOn() {
        folder = std::filesystem::temp_directory_path() / "qv-bench-documents";
        std::filesystem::create_directories(folder / "QuorFX");
        OutsideWorld environment = SystemOutsideWorld();
        environment.variable = [](const std::string& name) -> std::optional<std::string> {
            return name == "FX_PERF" ? std::optional<std::string>("1") : std::nullopt;
        };
        environment.documentsFolder = [documents = folder.string()] { return documents; };
        previous = ReplaceOutsideWorld(environment);
        ResetPerfLogState();
    }
    ~PerfLogOn() {
        ReplaceOutsideWorld(previous);
        ResetPerfLogState();
        std::filesystem::remove_all(folder);
    }
    PerfLogOn(const PerfLogOn&) = delete;
    PerfLogOn& operator=(const PerfLogOn&) = delete;

  private:
    std::filesystem::path folder;
    OutsideWorld previous;
};

void BM_PerfLogHooks(benchmark::State& state) {
    const double frameMs = MemoryFrameMs();
    const double copyMs = bench::PlainCopyMs(kWidth, kHeight);
    bench::ReferenceSurface surface(kWidth, kHeight);
    const PerfLogOn logOn;
    PerfMonitor monitor;
    const bench::ReleasedAtEnd owners(monitor);
    bench::PlainCopy copy(surface);
    if (copy.Ready()) {
        surface.EnterFrameState();
        auto frame = [&] {
            PerfFrameBegin(monitor);
            copy.Submit();
            PerfFrameEnd(monitor, kWidth, kHeight, 1.0f);
            glFinish();
        };
        frame();
        const double ms = bench::TimedLoop(state, frame);
        bench::SetRatio(state, "with_frame", frameMs + ms - copyMs, frameMs);
        if (!monitor.Enabled()) {
            state.SkipWithError("the log did not switch on");
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no copy program");
    }
}
BENCHMARK(BM_PerfLogHooks)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace
