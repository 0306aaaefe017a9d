// One whole frame through plugMain at three output sizes, side by side with the cheapest
// thing a host could do with the same input: a plain full-screen copy (bench_support.h).
// Also the analysis stage (mask, blurs, smoother, motion) on its own, which works on the
// 480-wide field grid and so should hardly grow with the output size, and what each blob
// source's own passes cost at 1080p. The counter "copies" is a row's time in plain copies of
// its size.
//
// Neither side reads the GL state back inside the timed loop; the effect's frames are checked
// before and after it.

#include "bench/bench_support.h"
#include "framework/field_grid.h"
#include "framework/pass_draw.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "framework/passes/physics.h"
#include "framework/passes/presence_field.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "hostkit/effect_instance.h"
#include "hostkit/gl_state.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <optional>

namespace {

void BM_WholeFrame(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double copyMs = bench::PlainCopyMs(width, height);
    bench::ReferenceSurface surface(width, height);
    std::optional<hostkit::EffectInstance> instance;
    try {
        instance.emplace(hostkit::KeptModule(QV_PLUGIN_MODULE), width, height);
        double time = 0.0;
        auto frame = [&](hostkit::FrameCheck check) {
            instance->SetTime(time += 1.0 / 60.0);
            instance->Process(surface.InputRecord(), surface.Output(), check);
        };
        for (int i = 0; i < 3; ++i) { // first frames allocate targets and compile lazily
            frame(hostkit::FrameCheck::kStateAndErrors);
        }
        glFinish();
        surface.EnterFrameState();
        const hostkit::GlStateSnapshot entry = hostkit::GlStateSnapshot::Capture();
        const double ms = bench::TimedLoop(state, [&] {
            frame(hostkit::FrameCheck::kNone);
            glFinish();
        });
        bench::SetRatio(state, "copies", ms, copyMs);
        std::vector<std::string> changes = hostkit::TakeGlErrors();
        for (const std::string& change : hostkit::GlStateSnapshot::Capture().ChangesFrom(entry)) {
            changes.push_back(change);
        }
        if (!changes.empty()) {
            state.SkipWithError(hostkit::GlStateError(changes).what());
        }
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
    }
    instance.reset();
    state.counters["Mpixels"] = width * height / 1e6;
}

// The reference itself, as a row of its own.
void BM_PlainCopy(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    bench::ReferenceSurface surface(width, height);
    bench::PlainCopy copy(surface);
    if (copy.Ready()) {
        for (auto _ : state) {
            copy.Draw();
        }
    } else {
        state.SkipWithError("no copy program");
    }
    state.counters["Mpixels"] = width * height / 1e6;
}

// A field grid of a stage benchmark's own, for a width x height output: the mask field's
// programs, another stage's program and the quad, all released when it goes.
struct StageBenchGrid {
    StageBenchGrid() = default;
    StageBenchGrid(const StageBenchGrid&) = delete;
    StageBenchGrid& operator=(const StageBenchGrid&) = delete;
    ~StageBenchGrid() {
        for (ShaderProgram* program :
             {&grid.mask.maskProgram, &grid.mask.maskBlurProgram, &grid.mask.smootherProgram,
              &grid.motion.motionProgram, &grid.physics.physicsProgram}) {
            program->Release();
        }
        grid.Release();
        quad.Release();
    }

    // `stage`, one of the grid's stage programs, compiled from `text`.
    bool Prepare(ShaderProgram& stage, const std::string& text, int width, int height) {
        MaskField& mask = grid.mask;
        return mask.maskProgram.Compile(shaders::kPassVertex, shaders::kMask) &&
               mask.maskBlurProgram.Compile(shaders::kPassVertex, shaders::kMaskBlur) &&
               mask.smootherProgram.Compile(shaders::kPassVertex, shaders::kMaskSmoother) &&
               stage.Compile(shaders::kPassVertex, text) && quad.Create() &&
               grid.Allocate(FieldHeightFor(width, height), {true, true, false});
    }

    ScreenQuad quad;
    FieldGrid grid;
};

void BM_AnalysisStage(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const double copyMs = bench::PlainCopyMs(width, height);
    bench::ReferenceSurface surface(width, height);
    StageBenchGrid bench;
    const ScreenQuad& quad = bench.quad;
    MaskField& mask = bench.grid.mask;
    MotionField& motion = bench.grid.motion;
    const bool ready = bench.Prepare(motion.motionProgram, shaders::kMotion, width, height);
    if (ready) {
        const MaskFieldInputs maskInputs{
            surface.InputTexture(), {1.0f, 1.0f}, 2, 0.12f, 0.8f, 1.0f / 60.0f};
        const MotionFieldInputs motionInputs{
            surface.InputTexture(), {1.0f, 1.0f}, 0.6f, 0.9f, 1.0f / 60.0f};
        const double ms = bench::TimedLoop(state, [&] {
            mask.Run(quad, maskInputs);
            motion.Run(quad, motionInputs);
            glFinish();
        });
        bench::SetRatio(state, "copies", ms, copyMs);
    } else {
        state.SkipWithError("analysis passes unavailable");
    }
}

// The physics stage on the field grid of a 1920 x 1080 output, after one analysis stage: the
// one-draw program the frame runs and the literal two-draw program it stands for (which a test
// holds equal to it), timed in turn within each iteration, and the one-draw step against a
// plain copy of the output.
void BM_PhysicsStage(benchmark::State& state) {
    const double copyMs = bench::PlainCopyMs(1920, 1080);
    bench::ReferenceSurface surface(1920, 1080);
    std::string literalText = shaders::kPhysics;
    literalText.insert(literalText.find('\n') + 1, "#define PHYS_LITERAL 1\n");
    StageBenchGrid bench;
    const ScreenQuad& quad = bench.quad;
    MaskField& mask = bench.grid.mask;
    BodyPhysics& physics = bench.grid.physics;
    ShaderProgram literal;
    const bench::ReleasedAtEnd owner(literal);
    const bool ready = bench.Prepare(physics.physicsProgram, shaders::kPhysics, 1920, 1080) &&
                       literal.Compile(shaders::kPassVertex, literalText);
    if (!ready) {
        state.SkipWithError("physics passes unavailable");
        return;
    }
    const MaskFieldInputs maskInputs{
        surface.InputTexture(), {1.0f, 1.0f}, 2, 0.12f, 0.8f, 1.0f / 60.0f};
    mask.Run(quad, maskInputs);
    physics.physWarm = 0;
    const std::array<float, 2> texel = FieldTexel(bench.grid.height);
    const GLuint maskField = mask.maskFieldPair.Current().Texture();
    auto literalStep = [&] {
        const int i = physics.physIndex;
        for (int stage = 0; stage < 2; ++stage) {
            DrawPass(stage == 0 ? physics.springPair[1 - i] : physics.physPair[1 - i], literal,
                     quad,
                     {{0, "fieldTex", maskField},
                      {1, "physTex", physics.physPair[i].Texture()},
                      {2, "physVTex", physics.springPair[i].Texture()}},
                     [&](ShaderProgram& p) {
                         glUniform2fv(p.FindUniform("fieldTexel"), 1, texel.data());
                         glUniform1f(p.FindUniform("dt"), 1.0f / 60.0f);
                         glUniform1f(p.FindUniform("warm"), 1.0f);
                         glUniform1f(p.FindUniform("inertia"), 1.0f);
                         glUniform1f(p.FindUniform("stage"), static_cast<float>(stage));
                     });
        }
        physics.physIndex = 1 - i;
    };
    using Clock = std::chrono::steady_clock;
    Clock::duration fastTime{}, literalTime{};
    glFinish();
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        physics.Run(quad, {maskField, 1.0f / 60.0f, 1.0f});
        glFinish();
        const Clock::time_point between = Clock::now();
        literalStep();
        glFinish();
        fastTime += between - start;
        literalTime += Clock::now() - between;
    }
    const double iterations = static_cast<double>(state.iterations());
    const double fastMs = std::chrono::duration<double, std::milli>(fastTime).count() / iterations;
    const double literalMs =
        std::chrono::duration<double, std::milli>(literalTime).count() / iterations;
    bench::SetRatio(state, "copies", fastMs, copyMs);
    bench::SetRatio(state, "literal_over_one_draw", literalMs, fastMs);
}
BENCHMARK(BM_PhysicsStage)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

// What each blob source adds to a 1920 x 1080 frame's analysis: the motion field's pass and
// the presence model's pass, timed in turn within each iteration so that the ratio comes from
// the same moments of the machine. The presence target: at most 1.
void BM_BlobSourcePasses(benchmark::State& state) {
    bench::ReferenceSurface surface(1920, 1080);
    ScreenQuad quad;
    FieldGrid grid;
    MotionField& motion = grid.motion;
    PresenceField& presence = grid.presence;
    const bench::ReleasedAtEnd owners(motion.motionProgram, presence.presenceProgram, quad, grid);
    const bool ready = motion.motionProgram.Compile(shaders::kPassVertex, shaders::kMotion) &&
                       presence.presenceProgram.Compile(shaders::kPassVertex, shaders::kPresence) &&
                       quad.Create() &&
                       grid.Allocate(FieldHeightFor(1920, 1080), {true, false, true});
    if (ready) {
        const MotionFieldInputs motionInputs{
            surface.InputTexture(), {1.0f, 1.0f}, 0.6f, 0.9f, 1.0f / 60.0f};
        const PresenceFieldInputs presenceInputs{
            surface.InputTexture(), {1.0f, 1.0f}, 1.0f / 60.0f};
        using Clock = std::chrono::steady_clock;
        Clock::duration motionTime{}, presenceTime{};
        glFinish();
        for (auto _ : state) {
            const Clock::time_point start = Clock::now();
            motion.Run(quad, motionInputs);
            glFinish();
            const Clock::time_point between = Clock::now();
            presence.Run(quad, presenceInputs);
            glFinish();
            motionTime += between - start;
            presenceTime += Clock::now() - between;
        }
        const double iterations = static_cast<double>(state.iterations());
        const double motionMs = std::chrono::duration<double, std::milli>(motionTime).count();
        const double presenceMs = std::chrono::duration<double, std::milli>(presenceTime).count();
        state.counters["motion_ms"] = motionMs / iterations;
        state.counters["presence_ms"] = presenceMs / iterations;
        state.counters["presence_over_motion"] = presenceMs / motionMs;
    } else {
        state.SkipWithError("blob source passes unavailable");
    }
}
BENCHMARK(BM_BlobSourcePasses)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160});
    bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
}

BENCHMARK(BM_PlainCopy)->Apply(Sizes);
BENCHMARK(BM_WholeFrame)->Apply(Sizes);
BENCHMARK(BM_AnalysisStage)->Apply(Sizes);

} // namespace
