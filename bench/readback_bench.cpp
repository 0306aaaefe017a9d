// The per-frame blob hook (readback, detection, tracking) against a synchronous reference
// that reads the same field straight into client memory in the same frame, and the label
// pass with sixteen blobs against none, and what its culling costs the CPU.
//
// The three hook rows share one rule: each iteration first queues this frame's analysis
// passes, untimed, as the frame pipeline does before the hook; then only the hook (or the
// reference) is timed, in real time. A reference that reads the field synchronously must wait
// for those passes: where a GPU would stall, it shows here.

#include "bench/bench_support.h"
#include "effect/blob_detection.h"
#include "effect/blob_reach.h"
#include "effect/blob_tracking.h"
#include "effect/blob_uniforms.h"
#include "effect/effect_param_fallbacks.h"
#include "effect/effect_param_names.h"
#include "effect/velm_vantile.h"
#include "framework/frame_samplers.h"
#include "framework/passes/mask_field.h"
#include "framework/passes/motion_field.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"

#include <array>
#include <benchmark/benchmark.h>
#include <cmath>

namespace {

using Rgba = std::array<float, 4>;

constexpr int kHookIterations = 100;

// The effect with its hook under the benchmark's control: frames run without it, and the
// analysis passes can be queued on their own.
class HookEffect : public Velm_Vantile {
  public:
    void OnFieldsReady() override {
        if (hookInFrames) {
            Velm_Vantile::OnFieldsReady();
        }
    }
    void RunHook() { Velm_Vantile::OnFieldsReady(); }

    // This frame's mask and motion passes, queued into the effect's own fields.
    void QueueAnalysis(GLuint input) {
        const MaskFieldInputs mask{input, {1.0f, 1.0f}, 2, 0.12f, 0.8f, 1.0f / 60.0f};
        const MotionFieldInputs motion{input, {1.0f, 1.0f}, 0.6f, 0.9f, 1.0f / 60.0f};
        fieldGrid.mask.Run(quad, mask);
        fieldGrid.motion.Run(quad, motion);
    }
    // Replaces the pending copy's fence by one behind work the GPU has not done yet. A
    // software rasteriser finishes a readback before the next poll, so only this holds a
    // copy in flight.
    void HoldCopyInFlight() { pendingFence.Create(); }

    bool hookInFrames = true;
};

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
            ok = surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }) ==
                 ffgl::kSuccess;
        }
        glFinish();
        effect.hookInFrames = false;
    }
    ~ReadyEffect() { effect.DeinstantiateGL(); }

    // The last frame's work done, this frame's analysis queued: where the hook runs.
    void StartFrame() {
        glFinish();
        effect.QueueAnalysis(surface.InputTexture());
    }

    // Made current before the surface, which is the first to call GL.
    bench::CurrentContext context;
    hostkit::HostSurface surface;
    HookEffect effect;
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
        ready.StartFrame();
        state.ResumeTiming();
        ready.effect.RunHook();
    }
}

// The copy is still in flight: poll with a zero timeout, re-apply the last detections.
void BM_BlobHookCopyInFlight(benchmark::State& state) {
    ReadyEffect ready;
    if (!ready.ok) {
        state.SkipWithError("no instance");
        return;
    }
    int64_t polledInFlight = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ready.StartFrame();
        ready.effect.HoldCopyInFlight();
        state.ResumeTiming();
        ready.effect.RunHook();
        state.PauseTiming();
        polledInFlight += ready.effect.CopyInFlight() ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["in_flight"] =
        benchmark::Counter(static_cast<double>(polledInFlight), benchmark::Counter::kAvgIterations);
}

// What a blocking implementation would do: read the field in the same frame.
void BM_BlobHookSynchronousReference(benchmark::State& state) {
    ReadyEffect ready;
    if (!ready.ok) {
        state.SkipWithError("no instance");
        return;
    }
    const FieldGrid& grid = ready.effect.Fields();
    const size_t rows = static_cast<size_t>(grid.height);
    std::vector<float> copy(static_cast<size_t>(kFieldWidth) * rows * 4);
    std::vector<uint8_t> occupancy;
    std::vector<int32_t> visited;
    std::vector<BlobTrack> tracks;
    int32_t nextId = 1;
    for (auto _ : state) {
        state.PauseTiming();
        ready.StartFrame();
        state.ResumeTiming();
        const RenderTarget& field = grid.mask.maskFieldPair.Current();
        glBindFramebuffer(GL_READ_FRAMEBUFFER, field.Framebuffer());
        glReadPixels(0, 0, field.Width(), field.Height(), GL_RGBA, GL_FLOAT, copy.data());
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        const std::vector<BlobDetection> found =
            FindBlobs(copy, field.Width(), field.Height(), 3, 0.3f, 8.0f, occupancy, visited);
        UpdateTracks(tracks, nextId, found.data(), found.size(), 0.6f);
    }
}

void HookRows(benchmark::internal::Benchmark* bench) {
    bench->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(kHookIterations);
}

BENCHMARK(BM_BlobHookCopyReady)->Apply(HookRows);
BENCHMARK(BM_BlobHookCopyInFlight)->Apply(HookRows);
BENCHMARK(BM_BlobHookSynchronousReference)->Apply(HookRows);

// Blobs spread over the frame like real tracks, consecutive ones far apart so that their
// connectors cross much of it.
void SpreadBlobs(int blobs, float boxes[kBlobSlots][4], float info[kBlobSlots][4]) {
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
    float boxes[kBlobSlots][4] = {};
    float info[kBlobSlots][4] = {};
    SpreadBlobs(kBlobSlots, boxes, info);
    int32_t reach[kReachInts];
    for (auto _ : state) {
        ComputeBlobReach({boxes, 16, {1920.0f, 1080.0f}, 1.0f, 0.7f}, reach);
        benchmark::DoNotOptimize(reach);
    }
}
BENCHMARK(BM_BlobReach)->Unit(benchmark::kMicrosecond);

// The label pass alone at 1920 × 1080 with default parameters.
void BM_LabelPass(benchmark::State& state) {
    const int blobs = static_cast<int>(state.range(0));
    constexpr int kWidth = 1920;
    constexpr int kHeight = 1080;
    const Velm_Vantile effect; // the program's text and the parameters' defaults
    const std::string text = effect.MainFragmentText();
    bench::ReferenceSurface surface(kWidth, kHeight);
    ShaderProgram program;
    ScreenQuad quad;
    const bench::ReleasedAtEnd owners(program, quad);
    if (!program.Compile(shaders::kEffectVertex, text.c_str()) || !quad.Create()) {
        state.SkipWithError("no label program");
        return;
    }
    float boxes[kBlobSlots][4] = {};
    float info[kBlobSlots][4] = {};
    SpreadBlobs(blobs, boxes, info);
    surface.EnterFrameState();
    ScopedProgramBinding binding(program.GetGLID());
    ScopedTextureUnits units;
    BindFrameSampler(program, units, frame_sampler::kInput, surface.InputTexture());
    glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
    glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
    for (size_t i = 0; i < effect.GetNumParams(); ++i) {
        const ffglqs::Param& param = *effect.GetParam(i);
        glUniform1f(program.FindUniform(param.GetName().c_str()), param.GetDefault());
    }
    glUniform1f(program.FindUniform("Inertia"), 0.0f);
    const float resolution[2] = {kWidth, kHeight};
    SendBlobUniforms(program, boxes, info, blobs, resolution,
                     effect.GetParamValue(param::kLabels, param::fallback::kLabels),
                     effect.GetParamValue(param::kCurves, param::fallback::kCurves));
    for (auto _ : state) {
        quad.Draw();
        glFinish();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}
BENCHMARK(BM_LabelPass)
    ->Arg(0)
    ->Arg(16)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace
