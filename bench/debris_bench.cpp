// Debris at 1920 x 1080, side by side with a plain full-screen copy there (bench_support.h),
// whose time the counter "copies" counts in. The composite (reach tiles and the draw of the pieces
// with the picture into the host's framebuffer) with no live piece and with all 96 alive and spread
// over the frame; and one simulation step with the atlas, on a moving soft-edged body that gives
// births. Targets: the composite at most 1.5 copies empty and 3 copies full; the simulation
// and atlas together at most 0.1 copies.

#include "bench/bench_support.h"
#include "framework/debris/debris_system.h"
#include "framework/field_grid.h"
#include "framework/render_target.h"
#include "host/scoped_bindings.h"
#include "host/screen_quad.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFieldHeight = 270;

// The four state layers of 96 live pieces spread over the frame, a fifth of them low enough
// for the floor, in front and behind, still and moving.
std::array<std::vector<float>, DebrisSystem::kLayers> ScatteredPieces() {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::array<std::vector<float>, DebrisSystem::kLayers> layers;
    for (std::vector<float>& layer : layers) {
        layer.resize(DebrisSystem::kPieces * 4);
    }
    for (int i = 0; i < DebrisSystem::kPieces; ++i) {
        const bool low = i % 5 == 0;
        const float values[DebrisSystem::kLayers][4] = {
            {unit(random), low ? 0.02f + 0.2f * unit(random) : unit(random),
             (unit(random) - 0.5f) * 2.0f, (unit(random) - 0.5f) * 2.0f},
            {0.2f + 0.8f * unit(random), 1.0f, 6.28f * unit(random), unit(random)},
            {0.012f + 0.022f * unit(random), 97.0f * unit(random), 0.0f, 1.0f},
            {(unit(random) - 0.5f) * 1.6f, 0.0f, 3.0f * unit(random), 0.0f}};
        for (size_t l = 0; l < layers.size(); ++l) {
            std::copy(values[l], values[l] + 4, &layers[l][static_cast<size_t>(i) * 4]);
        }
    }
    return layers;
}

void Upload(const RenderTarget& target, const std::vector<float>& texels) {
    ScopedTextureBinding binding(GL_TEXTURE_2D, target.Texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.Width(), target.Height(), GL_RGBA, GL_FLOAT,
                    texels.data());
}

// One texture of the analysis grid's size standing in for all three fields: a soft-edged disc
// that is the mask's body (b), lit in the motion field (r) and moving right in the physics
// field (r, g).
RenderTarget BodyField() {
    RenderTarget field;
    if (!field.Allocate(kFieldWidth, kFieldHeight, GL_RGBA16F)) {
        return field;
    }
    std::vector<float> texels(static_cast<size_t>(kFieldWidth) * kFieldHeight * 4);
    for (int y = 0; y < kFieldHeight; ++y) {
        for (int x = 0; x < kFieldWidth; ++x) {
            const float r = std::hypot(x - 240.0f, y - 135.0f);
            const float body = std::clamp((90.0f - r) / 12.0f, 0.0f, 1.0f);
            float* t = &texels[(static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4];
            t[0] = body;
            t[1] = 0.0f;
            t[2] = body;
            t[3] = body;
        }
    }
    Upload(field, texels);
    return field;
}

enum Pass { kCompositeEmpty, kCompositeFull, kSimulation };

void BM_Debris(benchmark::State& state) {
    hostkit::ProcessContext();
    const auto pass = static_cast<Pass>(state.range(0));
    const double copyMs = bench::PlainCopyMs(kWidth, kHeight);
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    const DebrisMaterial& material = DebrisMaterials()[0]; // "Fragment", the default
    DebrisSystem debris;
    ScreenQuad quad;
    RenderTarget field = BodyField();
    const bench::ReleasedAtEnd owners(debris, field, quad);
    {
        ProgramBatch batch;
        debris.Compile(batch);
        batch.Finish();
    }
    if (quad.Create() && field.Exists() && debris.Setup(kWidth, kHeight)) {
        { // the effect's picture: what the main pass would have drawn
            ScopedFramebufferBinding binding(debris.Output().Framebuffer());
            glClearColor(0.4f, 0.3f, 0.2f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        }
        if (pass == kCompositeFull) {
            const auto layers = ScatteredPieces();
            for (int l = 0; l < DebrisSystem::kLayers; ++l) {
                Upload(debris.State(l), layers[static_cast<size_t>(l)]);
            }
        }
        const DebrisFrame frame{1.0f / 60.0f,
                                1.0f,
                                1.0f,
                                1.0f,
                                1.0f,
                                field.Texture(),
                                field.Texture(),
                                field.Texture(),
                                {0, 0, kWidth, kHeight}};
        surface.EnterFrameState();
        auto step = [&] {
            if (pass == kSimulation) {
                debris.Simulate(material, frame, quad);
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, surface.Output().Name());
                debris.Composite(material, frame, quad);
            }
            glFinish();
        };
        step();
        bench::SetRatio(state, "copies", bench::TimedLoop(state, step), copyMs);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
        state.SkipWithError("debris unavailable");
    }
}
BENCHMARK(BM_Debris)
    ->Arg(kCompositeEmpty)
    ->Arg(kCompositeFull)
    ->Arg(kSimulation)
    ->ArgName("pass")
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace
