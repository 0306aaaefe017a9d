// What the main wrapper's finishing stages add to a main pass, side by side with a plain
// full-screen copy: a body that only samples its input, drawn without the inertia ride, with
// the ride's nine taps in the wrapper, with the ride read from the inertia field made once
// per frame (that field's own pass included), and with Studio 3D relighting. Each is the
// variant of the main program the frame draws with (main_variants.h): only the stages that
// run are compiled in.
//
// Variants: 0 plain copy, 1 the body without the ride, 2 the ride's nine taps in the wrapper,
// 3 the ride from the inertia field, 4 the ride and Studio 3D. What a stage adds is its
// variant's time above variant 1, in plain copies of the same size. Targets: the wrapper's
// ride at most 3 at 1920 x 1080, the field's at most 0.1 at 3840 x 2160.

#include "framework/fx_base.h"
#include "framework/pass_draw.h"
#include "framework/program_assembly.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"

#include <array>
#include <benchmark/benchmark.h>
#include <utility>

namespace {

const char* const kCopyBody = "void main() { fragColor = srcPM( i_uv / maxUV ); }";

// The body on the framework's wrapper, for its header and parameters.
class CopyEffect : public FXBase {
  public:
    CopyEffect() { FinishConstruction(kCopyBody, true, 0, 2); }
};

enum Variant { kPlainCopy, kWithoutRide, kRideInWrapper, kRideFromField, kStudio3D };

void BM_FinishingStages(benchmark::State& state) {
    hostkit::ProcessContext();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const auto variant = static_cast<Variant>(state.range(2));
    const CopyEffect effect;
    AssemblySwitches switches;
    switches.genericInertia = variant != kWithoutRide && variant != kPlainCopy;
    switches.ridePath = variant == kRideFromField ? AssemblySwitches::RidePath::kInertiaField
                                                  : AssemblySwitches::RidePath::kWrapperTaps;
    switches.make3D = variant == kStudio3D;
    const std::string text =
        variant == kPlainCopy ? std::string(shaders::kOutputCopy)
                              : effect.FragmentHeader() + AssembleMainFragment(kCopyBody, switches);

    hostkit::HostSurface surface(width, height, width, height);
    surface.SetPicture([](int x, int y) {
        return std::array<float, 4>{0.3f + 0.0001f * x, 0.4f, 0.2f + 0.0001f * y, 1.0f};
    });
    const int fieldHeight = FieldHeightFor(width, height);
    ShaderProgram program, lowPass;
    ScreenQuad quad;
    RenderTarget physField, inertiaField, maskField;
    const bool ready =
        program.Compile(variant == kPlainCopy ? shaders::kPassVertex : shaders::kEffectVertex,
                        text) &&
        lowPass.Compile(shaders::kPassVertex, shaders::kInertia) && quad.Create() &&
        physField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F) &&
        inertiaField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F) &&
        maskField.Allocate(kFieldWidth, fieldHeight, GL_RGBA16F);
    if (ready) {
        // A displacement clear of the dead zone, so the ride does its whole work.
        const GLfloat displaced[4] = {0.0f, 0.0f, 0.01f, -0.006f};
        const GLfloat body[4] = {1.0f, 1.0f, 0.6f, 0.5f};
        for (const auto& [target, value] : {std::pair{&physField, displaced}, {&maskField, body}}) {
            glBindFramebuffer(GL_FRAMEBUFFER, target->Framebuffer());
            glClearBufferfv(GL_COLOR, 0, value);
        }
        auto draw = [&] {
            if (variant == kRideFromField) {
                DrawPass(inertiaField, lowPass, quad, {{0, "physTex", physField.Texture()}},
                         [&](ShaderProgram& p) {
                             glUniform1f(p.FindUniform("aspYX"),
                                         static_cast<float>(height) / width);
                         });
            }
            surface.EnterFrameState();
            glUseProgram(program.GetGLID());
            const GLuint units[][2] = {{0, surface.InputTexture()},
                                       {1, maskField.Texture()},
                                       {5, physField.Texture()},
                                       {15, inertiaField.Texture()}};
            for (const auto& [unit, texture] : units) {
                glActiveTexture(GL_TEXTURE0 + unit);
                glBindTexture(GL_TEXTURE_2D, texture);
            }
            glActiveTexture(GL_TEXTURE0);
            glUniform1i(program.FindUniform(variant == kPlainCopy ? "src" : "inputTexture"), 0);
            glUniform1i(program.FindUniform("maskField"), 1);
            glUniform1i(program.FindUniform("physField"), 5);
            glUniform1i(program.FindUniform("inertiaField"), 15);
            glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
            glUniform2f(program.FindUniform("resolution"), width, height);
            glUniform2f(program.FindUniform("fieldTexel"), 1.0f / kFieldWidth, 1.0f / fieldHeight);
            glUniform1f(program.FindUniform("Inertia"), 1.0f);
            glUniform1f(program.FindUniform("fxInertiaPre"),
                        variant == kRideFromField ? 1.0f : 0.0f);
            glUniform1f(program.FindUniform("Studio_3D"), variant == kStudio3D ? 1.0f : 0.0f);
            quad.Draw();
            glFinish();
        };
        draw();
        for (auto _ : state) {
            draw();
        }
        surface.EnterFrameState();
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("programs or targets unavailable");
    }
    program.Release();
    lowPass.Release();
    quad.Release();
    physField.Release();
    inertiaField.Release();
    maskField.Release();
}

void Variants(benchmark::internal::Benchmark* bench) {
    for (const auto& [width, height] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        for (int variant = kPlainCopy; variant <= kStudio3D; ++variant) {
            bench->Args({width, height, variant});
        }
    }
    bench->ArgNames({"w", "h", "variant"});
    bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
}
BENCHMARK(BM_FinishingStages)->Apply(Variants);

} // namespace
