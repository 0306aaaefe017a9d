// What effect memory and the performance log add to a frame at 1920 x 1080, measured side by
// side in one run. The frame is that of an effect whose own body is a plain copy of the
// picture (BM_MemoryFrame), so the framework's fixed passes are all there is; each addition
// is measured on its own, as the frame runs it, and set against that frame or against a plain
// full-screen copy (BM_PlainCopy in frame_bench.cpp):
//
//   BM_HistoryCapture   the history stage as a steady frame runs it: four echoes at half
//                       size, one captured every 0.1 s while the host time moves by 1/60 s.
//                       Target: (frame + capture) at most 1.03 x the frame.
//   BM_TrivialPrePass   a pre-pass that only writes its position, at its 1280 x 720 for this
//                       size. Target: at most 0.6 x a plain copy.
//   BM_PerfLogHooks     a plain copy inside the performance log's frame hooks, the log on and
//                       writing into a scratch folder. Target: (frame + hooks - copy) at most
//                       1.02 x the frame.

#include "framework/fx_base.h"
#include "framework/pass_draw.h"
#include "framework/passes/history.h"
#include "framework/perf/log_folder.h"
#include "framework/perf/perf_environment.h"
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

const char* const kCopyBody = R"(
vec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }
void main() { fragColor = texture( inputTexture, i_uv ); }
)";

class CopyEffect : public FXBase {
  public:
    explicit CopyEffect(bool withPre) {
        if (withPre) {
            EnablePre(0.5f, 1036800.0);
        }
        FinishConstruction(kCopyBody, false, 0, 2);
    }
};

void Picture(hostkit::HostSurface& surface) {
    surface.SetPicture([](int x, int y) {
        return std::array<float, 4>{0.2f + 0.0003f * x, 0.4f, 0.2f + 0.0005f * y, 1.0f};
    });
}

void BM_MemoryFrame(benchmark::State& state) {
    hostkit::ProcessContext();
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    Picture(surface);
    CopyEffect effect(false);
    if (!effect.InstantiateGL({0, 0, kWidth, kHeight})) {
        state.SkipWithError("no instance");
        return;
    }
    effect.FindParam("Render_Scale")->SetValue(1.0f);
    double time = 0.0;
    auto frame = [&](hostkit::FrameCheck check) {
        effect.SetHostTime(time += 1.0 / 60.0);
        surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }, check);
        glFinish();
    };
    for (int i = 0; i < 3; ++i) {
        frame(hostkit::FrameCheck::kStateAndErrors);
    }
    for (auto _ : state) {
        frame(hostkit::FrameCheck::kNone);
    }
    frame(hostkit::FrameCheck::kStateAndErrors);
    effect.DeinstantiateGL();
}
BENCHMARK(BM_MemoryFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

void BM_HistoryCapture(benchmark::State& state) {
    hostkit::ProcessContext();
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    Picture(surface);
    ShaderProgram copy;
    ScreenQuad quad;
    HistoryStage history;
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
            RunHistoryStage(history, copy, quad, inputs);
            benchmark::DoNotOptimize(OrderEchoes(history, 4, inputs.now));
            glFinish();
        };
        frame(); // makes the targets and fills them
        for (auto _ : state) {
            frame();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no history copy program");
    }
    history.Release();
    copy.Release();
    quad.Release();
}
BENCHMARK(BM_HistoryCapture)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_TrivialPrePass(benchmark::State& state) {
    hostkit::ProcessContext();
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    Picture(surface);
    const CopyEffect effect(true);
    ShaderProgram pre;
    ScreenQuad quad;
    RenderTarget target;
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
        for (auto _ : state) {
            draw();
        }
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no pre-pass");
    }
    pre.Release();
    quad.Release();
    target.Release();
    state.counters["Mpixels"] = size[0] * size[1] / 1e6;
}
BENCHMARK(BM_TrivialPrePass)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// The performance log switched on for the scope, writing into a scratch documents folder.
class PerfLogOn {
  public:
    PerfLogOn() {
        folder = std::filesystem::temp_directory_path() / "qv-bench-documents";
        std::filesystem::create_directories(folder / "QuorFX");
        PerfEnvironment environment = SystemPerfEnvironment();
        environment.variable = [](const std::string& name) -> std::optional<std::string> {
            return name == "FX_PERF" ? std::optional<std::string>("1") : std::nullopt;
        };
        environment.documentsFolder = [documents = folder.string()] { return documents; };
        previous = ReplacePerfEnvironment(environment);
        ResetPerfLogState();
    }
    ~PerfLogOn() {
        ReplacePerfEnvironment(previous);
        ResetPerfLogState();
        std::filesystem::remove_all(folder);
    }
    PerfLogOn(const PerfLogOn&) = delete;
    PerfLogOn& operator=(const PerfLogOn&) = delete;

  private:
    std::filesystem::path folder;
    PerfEnvironment previous;
};

void BM_PerfLogHooks(benchmark::State& state) {
    hostkit::ProcessContext();
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    Picture(surface);
    const PerfLogOn logOn;
    PerfMonitor monitor;
    ShaderProgram copy;
    ScreenQuad quad;
    if (copy.Compile(shaders::kPassVertex, shaders::kOutputCopy) && quad.Create()) {
        surface.EnterFrameState();
        glUseProgram(copy.GetGLID());
        glBindTexture(GL_TEXTURE_2D, surface.InputTexture());
        auto frame = [&] {
            PerfFrameBegin(monitor);
            quad.Draw();
            PerfFrameEnd(monitor, kWidth, kHeight, 1.0f);
            glFinish();
        };
        frame();
        for (auto _ : state) {
            frame();
        }
        if (!monitor.Enabled()) {
            state.SkipWithError("the log did not switch on");
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        glUseProgram(0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("no copy program");
    }
    monitor.Release();
    copy.Release();
    quad.Release();
}
BENCHMARK(BM_PerfLogHooks)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

} // namespace
