// What the main wrapper's finishing stages add to a main pass, side by side with a plain
// full-screen copy (bench_support.h): a body that only samples its input, drawn without the
// inertia ride, with the ride (one unfiltered read of the inertia field per pixel; the field
// itself is made on the field grid, whatever the output size), and with the ride and Studio 3D
// relighting. Each is the variant of the main program the frame draws with
// (main_variants.h): only the stages that run are compiled in.
//
// Variants: 0 without the ride, 1 the ride, 2 the ride and Studio 3D.
//
// Counters: "copies", a variant's time in plain copies of its size, and "added_copies", what
// its stages add to the variant without the ride, measured in the same run, in the same
// copies. Target: the ride adds at most 0.1 at 3840 x 2160.

#include "bench/bench_support.h"
#include "framework/field_grid.h"
#include "framework/frame_samplers.h"
#include "framework/program_assembly.h"
#include "framework/render_target.h"
#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

#include <benchmark/benchmark.h>
#include <string>
#include <utility>

namespace {

enum Variant { kWithoutRide, kRide, kStudio3D };

// One variant's main pass over the reference picture, with an inertia field displaced clear of
// the ride's dead zone, so that the ride does its whole work, and a mask field that is all body.
class FinishingPass {
  public:
    FinishingPass(int width_, int height_, Variant variant_)
        : width(width_), height(height_), variant(variant_), surface(width, height) {
        const bench::CopyEffect effect(true);
        AssemblySwitches switches;
        switches.genericInertia = variant != kWithoutRide;
        switches.make3D = variant == kStudio3D;
        const int fieldHeight = FieldHeightFor(width, height);
        ready = program.Compile(shaders::kEffectVertex,
                                effect.FragmentHeader() +
                                    AssembleMainFragment(bench::CopyEffect::kBody, switches)) &&
                quad.Create() && physField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F) &&
                inertiaField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F) &&
                maskField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F);
        if (ready) {
            const GLfloat displaced[4] = {0.01f, -0.006f, 0.0f, 1.0f};
            const GLfloat body[4] = {1.0f, 1.0f, 0.6f, 0.5f};
            for (const auto& [target, value] :
                 {std::pair{&inertiaField, displaced}, {&maskField, body}}) {
                ScopedFramebufferBinding binding(target->Framebuffer());
                glClearBufferfv(GL_COLOR, 0, value);
            }
        }
    }
    ~FinishingPass() {
        program.Release();
        quad.Release();
        physField.Release();
        inertiaField.Release();
        maskField.Release();
    }
    FinishingPass(const FinishingPass&) = delete;
    FinishingPass& operator=(const FinishingPass&) = delete;

    bool Ready() const { return ready; }

    // One frame's finishing work, finished; the GL state is as it was.
    void Draw() {
        {
            ScopedFramebufferBinding output(surface.HostFramebuffer());
            ScopedViewport viewport;
            glViewport(0, 0, width, height);
            ScopedProgramBinding binding(program.GetGLID());
            ScopedTextureUnits units;
            BindFrameSampler(program, units, frame_sampler::kInput, surface.InputTexture());
            BindFrameSampler(program, units, frame_sampler::kMaskField, maskField.Texture());
            BindFrameSampler(program, units, frame_sampler::kPhysField, physField.Texture());
            BindFrameSampler(program, units, frame_sampler::kInertiaField, inertiaField.Texture());
            glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
            glUniform2f(program.FindUniform("resolution"), static_cast<float>(width),
                        static_cast<float>(height));
            glUniform2f(program.FindUniform("fieldTexel"), 1.0f / kFieldWidth,
                        1.0f / static_cast<float>(physField.Height()));
            glUniform1f(program.FindUniform("Inertia"), 1.0f);
            glUniform1f(program.FindUniform("Studio_3D"), variant == kStudio3D ? 1.0f : 0.0f);
            quad.Draw();
        }
        glFinish();
    }

  private:
    int width;
    int height;
    Variant variant;
    bench::ReferenceSurface surface;
    ShaderProgram program;
    ScreenQuad quad;
    RenderTarget physField, inertiaField, maskField;
    bool ready = false;
};

void BM_FinishingStages(benchmark::State& state) {
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto variant = static_cast<Variant>(state.range(2));
    const double copyMs = bench::PlainCopyMs(width, height);
    const double withoutRideMs = bench::ReferenceMs(
        "finishing without the ride " + std::to_string(width) + "x" + std::to_string(height), [&] {
            FinishingPass pass(width, height, kWithoutRide);
            return pass.Ready() ? bench::MedianMs([&] { pass.Draw(); }) : 0.0;
        });
    FinishingPass pass(width, height, variant);
    if (!pass.Ready()) {
        state.SkipWithError("programs or targets unavailable");
        return;
    }
    pass.Draw();
    const double ms = bench::TimedLoop(state, [&] { pass.Draw(); });
    bench::SetRatio(state, "copies", ms, copyMs);
    if (variant != kWithoutRide && withoutRideMs > 0.0 && copyMs > 0.0) {
        state.counters["added_copies"] = (ms - withoutRideMs) / copyMs;
    }
}

void Variants(benchmark::internal::Benchmark* bench) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (int variant = kWithoutRide; variant <= kStudio3D; ++variant) {
            bench->Args({width, height, variant});
        }
    }
    bench->ArgNames({"w", "h", "variant"});
    bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
}
BENCHMARK(BM_FinishingStages)->Apply(Variants);

} // namespace
