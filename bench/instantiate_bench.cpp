// Instantiation through plugMain, as a host does it: the first instance in a context links
// every program; a second one while the first is alive links none of them again.

#include "tests/support/headless_gl.h"
#include "tests/support/plugin_module.h"

#include <benchmark/benchmark.h>

namespace {

void* Instantiate() {
    ffgl::Viewport viewport{0, 0, 1280, 720};
    return PluginModule::Get().Call(ffgl::kInstantiateGL, &viewport).PointerValue;
}

void Deinstantiate(void* instance) {
    PluginModule::Get().Call(ffgl::kDeinstantiateGL, nullptr, instance);
}

// Each iteration is a fresh context, so nothing is shared from an earlier one.
void BM_InstantiateFirstInContext(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        HeadlessContext context;
        if (!context.Create() || !context.MakeCurrent()) {
            state.SkipWithError("no GL context");
            return;
        }
        state.ResumeTiming();
        void* instance = Instantiate();
        benchmark::DoNotOptimize(instance);
        state.PauseTiming();
        Deinstantiate(instance);
        glFinish();
        ReleaseCurrentContext();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateFirstInContext)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InstantiateSecondInContext(benchmark::State& state) {
    MainTestContext();
    void* first = Instantiate();
    for (auto _ : state) {
        void* second = Instantiate();
        benchmark::DoNotOptimize(second);
        state.PauseTiming();
        Deinstantiate(second);
        state.ResumeTiming();
    }
    Deinstantiate(first);
}
BENCHMARK(BM_InstantiateSecondInContext)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
