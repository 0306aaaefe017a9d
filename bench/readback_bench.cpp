// The per-frame blob hook (readback, detection, tracking) against a synchronous reference
// that reads the same field straight into client memory in the same frame, and the label
// pass with sixteen blobs against none, and what its culling costs the CPU.

#include "effect/blob_detection.h"
#include "effect/blob_reach.h"
#include "effect/blob_tracking.h"
#include "effect/velm_vantile.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"
#include "tests/support/headless_gl.h"
#include "tests/support/host_harness.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using Rgba = std::array<float, 4>;

// An instance whose fields exist and hold a few bright squares ("Bright" source).
struct ReadyEffect {
    ReadyEffect() : surface(1280, 720, 1280, 720) {
        ok = effect.InstantiateGL({0, 0, 1280, 720});
        effect.FindParam("Blob_Source")->SetValue(1.0f);
        surface.SetPicture([](int x, int y) {
            const bool lit = (x / 160 + y / 120) % 4 == 0;
            return lit ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
        });
        for (int i = 0; ok && i < 3; ++i) {
            surface.BindForFrame();
            ok = effect.ProcessFrame(*surface.FrameRecord()) == ffgl::kSuccess;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
        }
        glFinish();
    }
    ~ReadyEffect() { effect.DeinstantiateGL(); }

    // Made current before the surface, which is the first to call GL.
    struct Context {
        Context() { MainTestContext(); }
    } context;
    HostSurface surface;
    Velm_Vantile effect;
    bool ok = false;
};

// A copy requested last frame and finished by now: poll, map, detect, track, request anew.
void BM_BlobHookCopyReady(benchmark::State& state) {
    ReadyEffect ready;
    if (!ready.ok) {
        state.SkipWithError("no instance");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        glFinish(); // the GPU has finished last frame's copy, as it usually has a frame later
        state.ResumeTiming();
        ready.effect.OnFieldsReady();
    }
}

// The copy is still in flight: poll with a zero timeout, re-apply the last detections. A
// software rasteriser finishes a readback before the next poll, so the copy is held in
// flight here by a fence placed behind a large draw the GPU has not done yet.
class EffectWithCopyInFlight : public Velm_Vantile {
  public:
    void HoldCopyInFlight() {
        if (pendingFence != nullptr) {
            glDeleteSync(pendingFence);
        }
        pendingFence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    }
};

void BM_BlobHookCopyInFlight(benchmark::State& state) {
    MainTestContext();
    HostSurface surface(1920, 1080, 1280, 720);
    EffectWithCopyInFlight effect;
    if (!effect.InstantiateGL({0, 0, 1920, 1080})) {
        state.SkipWithError("no instance");
        return;
    }
    surface.BindForFrame();
    effect.ProcessFrame(*surface.FrameRecord());
    glFinish();
    int64_t polledInFlight = 0;
    for (auto _ : state) {
        state.PauseTiming();
        surface.BindForFrame();
        effect.ProcessFrame(*surface.FrameRecord()); // work the fence below waits behind
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        effect.HoldCopyInFlight();
        state.ResumeTiming();
        effect.OnFieldsReady();
        state.PauseTiming();
        polledInFlight += effect.CopyInFlight() ? 1 : 0;
        glFinish();
        state.ResumeTiming();
    }
    state.counters["in_flight"] =
        benchmark::Counter(static_cast<double>(polledInFlight), benchmark::Counter::kAvgIterations);
    effect.DeinstantiateGL();
}

// What a blocking implementation would do: read the field in the same frame.
void BM_BlobHookSynchronousReference(benchmark::State& state) {
    ReadyEffect ready;
    if (!ready.ok) {
        state.SkipWithError("no instance");
        return;
    }
    const FieldGrid& grid = ready.effect.Fields();
    const RenderTarget& field = grid.maskFieldPair[grid.maskFieldIndex];
    std::vector<float> copy(static_cast<size_t>(field.Width()) * field.Height() * 4);
    std::vector<uint8_t> occupancy;
    std::vector<int32_t> visited;
    std::vector<BlobTrack> tracks;
    int32_t nextId = 1;
    for (auto _ : state) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, field.Framebuffer());
        glReadPixels(0, 0, field.Width(), field.Height(), GL_RGBA, GL_FLOAT, copy.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const std::vector<BlobDetection> found =
            FindBlobs(copy, field.Width(), field.Height(), 3, 0.3f, 8.0f, occupancy, visited);
        UpdateTracks(tracks, nextId, found.data(), found.size(), 0.6f);
    }
}

BENCHMARK(BM_BlobHookCopyReady)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BlobHookCopyInFlight)->Unit(benchmark::kMicrosecond)->Iterations(30);
BENCHMARK(BM_BlobHookSynchronousReference)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Blobs spread over the frame like real tracks, consecutive ones far apart so that their
// connectors cross much of it.
void SpreadBlobs(int blobs, float boxes[16][4], float info[16][4]) {
    for (int i = 0; i < blobs; ++i) {
        const float x = std::fmod(0.05f + 0.29f * i, 0.9f);
        const float y = std::fmod(0.08f + 0.53f * i, 0.85f);
        const float box[4] = {x, y, x + 0.05f, y + 0.08f};
        const float values[4] = {1.0f, static_cast<float>(i + 1), 0.004f, 1.0f};
        std::copy(box, box + 4, boxes[i]);
        std::copy(values, values + 4, info[i]);
    }
}

// What the label shader's culling costs the CPU each frame: the tile masks for 16 blobs.
void BM_BlobReach(benchmark::State& state) {
    float boxes[16][4] = {};
    float info[16][4] = {};
    SpreadBlobs(16, boxes, info);
    int32_t reach[kReachInts];
    for (auto _ : state) {
        ComputeBlobReach({boxes, 16, {1920.0f, 1080.0f}, 1.0f, 0.7f}, reach);
        benchmark::DoNotOptimize(reach);
    }
}
BENCHMARK(BM_BlobReach)->Unit(benchmark::kMicrosecond);

// The label pass alone at 1920 × 1080 with default parameters.
void BM_LabelPass(benchmark::State& state) {
    MainTestContext();
    const int blobs = static_cast<int>(state.range(0));
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    const Velm_Vantile names; // for the parameters' defaults
    const std::string text = LabelProgramText();
    ShaderProgram program;
    HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    surface.SetPicture([](int x, int y) {
        return Rgba{0.2f + 0.0003f * x, 0.3f, 0.2f + 0.0004f * y, 1.0f};
    });
    ScreenQuad quad;
    if (!program.Compile(shaders::kEffectVertex, text.c_str()) || !quad.Create()) {
        state.SkipWithError("no label program");
        return;
    }
    float boxes[16][4] = {};
    float info[16][4] = {};
    SpreadBlobs(blobs, boxes, info);
    surface.BindForFrame();
    glUseProgram(program.GetGLID());
    glBindTexture(GL_TEXTURE_2D, surface.InputTexture());
    glUniform1i(program.FindUniform("inputTexture"), 0);
    glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
    glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
    for (size_t i = 0; i < names.GetNumParams(); ++i) {
        const ffglqs::Param& param = *names.GetParam(i);
        glUniform1f(program.FindUniform(param.GetName().c_str()), param.GetDefault());
    }
    glUniform1f(program.FindUniform("Inertia"), 0.0f);
    SendBlobUniforms(program, &boxes[0][0], &info[0][0], blobs, kWidth, kHeight,
                     names.GetParamValue("Labels", 1.0f), names.GetParamValue("Curves", 0.7f));
    for (auto _ : state) {
        quad.Draw();
        glFinish();
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    program.Release();
    quad.Release();
}
BENCHMARK(BM_LabelPass)
    ->Arg(0)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace
