// The input stage's passes at 1920 x 1080, side by side with a plain full-screen copy there
// (bench_support.h), whose time the counter "copies" counts in: the stabiliser at full size and at
// the half render scale, where it also downscales the input, and the reveal pass, whose every tap
// is a texel centre of a target of its own size. Targets: the stabiliser at most 1.5 copies at full
// size and 0.5 at half; the reveal pass at most 5.
//
// The whole frame with "Scope" at "Person" against "Full Frame" is BM_WholeFrameScope.

#include "bench/bench_support.h"
#include "framework/pass_draw.h"
#include "framework/passes/input_stage.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"

#include <array>
#include <benchmark/benchmark.h>
#include <optional>

namespace {

enum Pass { kStabiliserFull, kStabiliserHalf, kReveal };

void BM_InputStagePass(benchmark::State& state) {
    hostkit::ProcessContext();
    const auto pass = static_cast<Pass>(state.range(0));
    const double copyMs = bench::PlainCopyMs(1920, 1080);
    hostkit::HostSurface surface(1920, 1080, 1920, 1080);
    surface.SetPicture([](int x, int y) {
        const float a = ((x / 40 + y / 40) % 3) / 2.0f;
        return std::array<float, 4>{0.7f, 0.5f + 0.0002f * x, 0.3f, a};
    });
    ScreenQuad quad;
    InputStage stage;
    ShaderProgram& stabiliser = stage.stabiliserProgram;
    ShaderProgram& reveal = stage.revealProgram;
    const bench::ReleasedAtEnd owners(stage, stabiliser, reveal, quad);
    const int width = pass == kStabiliserHalf ? 960 : 1920;
    const int height = pass == kStabiliserHalf ? 540 : 1080;
    const bool ready = stabiliser.Compile(shaders::kPassVertex, shaders::kStabiliser) &&
                       reveal.Compile(shaders::kPassVertex, shaders::kReveal) && quad.Create() &&
                       stage.stabPair.Allocate(width, height, GL_RGBA8) &&
                       stage.revealPair.Allocate(width, height, GL_RGBA8);
    if (ready) {
        const float texel[2] = {1.0f / width, 1.0f / height};
        auto draw = [&] {
            if (pass == kReveal) {
                DrawPass(stage.revealPair[1], reveal, quad,
                         {{0, "curTex", stage.stabPair[1].Texture()},
                          {1, "prevTex", stage.stabPair[0].Texture()},
                          {2, "histTex", stage.revealPair[0].Texture()}},
                         [&](ShaderProgram& p) {
                             glUniform2fv(p.FindUniform("texel"), 1, texel);
                             glUniform1f(p.FindUniform("thr"), 0.074f);
                             glUniform1f(p.FindUniform("decay"), 0.92f);
                             glUniform1f(p.FindUniform("warm"), 1.0f);
                         });
            } else {
                DrawPass(stage.stabPair[1], stabiliser, quad,
                         {{0, "inputTexture", surface.InputTexture()},
                          {1, "prevTex", stage.stabPair[0].Texture()}},
                         [&](ShaderProgram& p) {
                             glUniform1f(p.FindUniform("amin"), 0.28f);
                             glUniform1f(p.FindUniform("warm"), 1.0f);
                         });
            }
            glFinish();
        };
        draw();
        bench::SetRatio(state, "copies", bench::TimedLoop(state, draw), copyMs);
        surface.EnterFrameState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("passes or targets unavailable");
    }
}
BENCHMARK(BM_InputStagePass)
    ->Arg(kStabiliserFull)
    ->Arg(kStabiliserHalf)
    ->Arg(kReveal)
    ->ArgName("pass")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

// Whole frames of a keyed picture through plugMain at 1920 x 1080: "Scope" "Full Frame"
// (0) against "Person" (1), where the stabiliser runs and every later pass samples its copy.
// Counter "over_full_frame": a row's frame over the Full Frame one, measured in the same run.
// Target: Person at most 1.15.
class ScopeFrames {
  public:
    // Throws when the effect cannot be instantiated.
    explicit ScopeFrames(float scope) : surface(1920, 1080, 1920, 1080) {
        surface.SetPicture([](int x, int y) {
            const bool body = (x - 960) * (x - 960) / 4 + (y - 540) * (y - 540) < 300 * 300;
            return std::array<float, 4>{0.8f, 0.6f, 0.5f, body ? 1.0f : 0.0f};
        });
        const hostkit::EffectModule& module = hostkit::KeptModule(QV_PLUGIN_MODULE);
        instance.emplace(module, 1920, 1080);
        instance->SetValue(hostkit::DescribeEffect(module).FindParameter("Scope")->index, scope);
        for (int i = 0; i < 3; ++i) {
            Frame(hostkit::FrameCheck::kStateAndErrors);
        }
    }

    // One frame, finished.
    void Frame(hostkit::FrameCheck check = hostkit::FrameCheck::kNone) {
        instance->SetTime(time += 1.0 / 60.0);
        instance->Process(surface.InputRecord(), surface.Output(), check);
        glFinish();
    }

  private:
    bench::CurrentContext context;
    hostkit::HostSurface surface;
    std::optional<hostkit::EffectInstance> instance;
    double time = 0.0;
};

void BM_WholeFrameScope(benchmark::State& state) {
    const float scope = static_cast<float>(state.range(0));
    try {
        const double fullFrameMs = bench::ReferenceMs("whole frame, Full Frame scope", [] {
            ScopeFrames frames(0.0f);
            return bench::MedianMs([&] { frames.Frame(); });
        });
        ScopeFrames frames(scope);
        const double ms = bench::TimedLoop(state, [&] { frames.Frame(); });
        frames.Frame(hostkit::FrameCheck::kStateAndErrors); // after the timed part
        bench::SetRatio(state, "over_full_frame", ms, fullFrameMs);
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
}
BENCHMARK(BM_WholeFrameScope)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("person")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace
