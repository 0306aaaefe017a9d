// Instantiation through plugMain, as a host does it: the first instance in a context links
// every program; a second one while the first is alive links none of them again. Making and
// destroying the context is not part of what is timed.

#include "host/gl_headers.h"
#include "hostkit/effect_module.h"
#include "hostkit/headless_context.h"

#include <benchmark/benchmark.h>
#include <memory>

namespace {

const hostkit::EffectModule& Plugin() {
    return hostkit::KeptModule(QV_PLUGIN_MODULE);
}

void* Instantiate() {
    const ffgl::Viewport viewport{0, 0, 1280, 720};
    const ffgl::Mixed answer = Plugin().Call(ffgl::kInstantiateGL, &viewport);
    return hostkit::FailedPointer(answer) ? nullptr : answer.PointerValue;
}

void Deinstantiate(void* instance) {
    Plugin().Call(ffgl::kDeinstantiateGL, nullptr, instance);
}

// Each iteration is a fresh context, so nothing is shared from an earlier one.
void BM_InstantiateFirstInContext(benchmark::State& state) {
    Plugin();
    for (auto _ : state) {
        state.PauseTiming();
        auto context = std::make_unique<hostkit::HeadlessContext>();
        state.ResumeTiming();
        void* instance = Instantiate();
        state.PauseTiming();
        if (instance == nullptr) {
            state.ResumeTiming();
            state.SkipWithError("instantiation failed");
            break;
        }
        Deinstantiate(instance);
        glFinish();
        context.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstantiateFirstInContext)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InstantiateSecondInContext(benchmark::State& state) {
    hostkit::ProcessContext();
    void* first = Instantiate();
    if (first == nullptr) {
        state.SkipWithError("instantiation failed");
        return;
    }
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
