// One whole frame through plugMain at three output sizes, side by side with the cheapest
// thing a host could do with the same input: a plain full-screen copy. Also the analysis
// stage (mask, blurs, smoother, motion) on its own, which works on the 480-wide field grid
// and so should hardly grow with the output size.
//
// Each iteration ends with glFinish: on a software rasteriser the CPU time of a frame is
// only its submission, so the wait is what makes the GPU work count.

#include "framework/field_grid.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "shaders/shader_sources.h"
#include "tests/support/headless_gl.h"
#include "tests/support/host_harness.h"

#include <array>
#include <benchmark/benchmark.h>

namespace {

using Rgba = std::array<float, 4>;

void Picture(HostSurface& surface) {
    surface.SetPicture([](int x, int y) {
        const bool square = (x / 64 + y / 64) % 5 == 0;
        return square ? Rgba{0.9f, 0.9f, 0.8f, 1.0f}
                      : Rgba{0.1f + 0.0001f * x, 0.1f, 0.15f + 0.0001f * y, 1.0f};
    });
}

void BM_WholeFrame(benchmark::State& state) {
    MainTestContext();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    HostHarness host(width, height, width, height);
    if (!host.Instantiate()) {
        state.SkipWithError("instantiation failed");
        return;
    }
    Picture(host);
    double time = 0.0;
    for (int i = 0; i < 3; ++i) { // first frames allocate targets and compile lazily
        host.Frame(time += 1.0 / 60.0);
    }
    glFinish();
    for (auto _ : state) {
        host.Frame(time += 1.0 / 60.0);
        glFinish();
    }
    state.counters["Mpixels"] = width * height / 1e6;
}

const char* const kCopyFragment = R"(#version 410 core
in vec2 uv;
out vec4 fragColor;
uniform sampler2D src;
void main() { fragColor = texture(src, uv); }
)";

void BM_PlainCopy(benchmark::State& state) {
    MainTestContext();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    HostSurface surface(width, height, width, height);
    Picture(surface);
    ShaderProgram copy;
    ScreenQuad quad;
    if (!copy.Compile(shaders::kPassVertex, kCopyFragment) || !quad.Create()) {
        state.SkipWithError("no copy program");
        return;
    }
    surface.BindForFrame();
    glUseProgram(copy.GetGLID());
    glBindTexture(GL_TEXTURE_2D, surface.InputTexture());
    glUniform1i(copy.FindUniform("src"), 0);
    for (auto _ : state) {
        quad.Draw();
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    copy.Release();
    quad.Release();
    state.counters["Mpixels"] = width * height / 1e6;
}

void BM_AnalysisStage(benchmark::State& state) {
    MainTestContext();
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    HostSurface surface(width, height, width, height);
    Picture(surface);
    ShaderProgram mask, blur, smoother, motion;
    ScreenQuad quad;
    FieldGrid grid;
    const bool ready = mask.Compile(shaders::kPassVertex, shaders::kMask) &&
                       blur.Compile(shaders::kPassVertex, shaders::kMaskBlur) &&
                       smoother.Compile(shaders::kPassVertex, shaders::kMaskSmoother) &&
                       motion.Compile(shaders::kPassVertex, shaders::kMotion) && quad.Create() &&
                       grid.Allocate(FieldHeightFor(width, height), true, true);
    if (!ready) {
        state.SkipWithError("analysis passes unavailable");
        return;
    }
    const MaskFieldInputs maskInputs{
        surface.InputTexture(), {1.0f, 1.0f}, 2, 0.12f, 0.8f, 1.0f / 60.0f};
    const MotionFieldInputs motionInputs{
        surface.InputTexture(), {1.0f, 1.0f}, 0.6f, 0.9f, 1.0f / 60.0f};
    for (auto _ : state) {
        RenderMaskField({mask, blur, smoother}, quad, maskInputs, grid);
        RenderMotionField(motion, quad, motionInputs, grid);
        glFinish();
    }
    grid.Release();
    for (ShaderProgram* program : {&mask, &blur, &smoother, &motion}) {
        program->Release();
    }
    quad.Release();
}

void Sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({1280, 720})->Args({1920, 1080})->Args({3840, 2160});
    bench->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
}

BENCHMARK(BM_PlainCopy)->Apply(Sizes);
BENCHMARK(BM_WholeFrame)->Apply(Sizes);
BENCHMARK(BM_AnalysisStage)->Apply(Sizes);

} // namespace
