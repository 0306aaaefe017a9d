#pragma once

// What the GPU benchmarks share: the reference picture, the plain-copy reference that speed
// targets are counted in, the copy effect on the framework, and owners that free a
// benchmark's GL objects when it ends.
//
// The machine is shared and noisy, so a target is a ratio of two times taken in the same run:
// a benchmark measures its reference (cached per run, by name and size) before its own loop,
// and prints its time over the reference as a counter.
//
// On a software rasteriser the CPU time of a draw is only its submission, so every timed step
// ends with glFinish.

#include "framework/fx_base.h"
#include "host/screen_quad.h"
#include "host/shader_program.h"
#include "hostkit/headless_context.h"
#include "hostkit/host_surface.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <string>
#include <tuple>

namespace bench {

// Made current before anything that calls GL.
struct CurrentContext {
    CurrentContext() { hostkit::ProcessContext(); }
};

// A host surface whose output and input picture are width x height, the input holding the
// reference picture: an opaque gradient with a lighter square every few tiles, so that every
// sample differs from its neighbours.
class ReferenceSurface : private CurrentContext, public hostkit::HostSurface {
  public:
    ReferenceSurface(int width, int height);
};

// Frees the named GL objects (anything with Release) when it goes, with the context still
// current. Declared after them, it goes first.
template <typename... Objects> class ReleasedAtEnd {
  public:
    explicit ReleasedAtEnd(Objects&... owned) : objects(owned...) {}
    ~ReleasedAtEnd() {
        std::apply([](auto&... object) { (object.Release(), ...); }, objects);
    }
    ReleasedAtEnd(const ReleasedAtEnd&) = delete;
    ReleasedAtEnd& operator=(const ReleasedAtEnd&) = delete;

  private:
    std::tuple<Objects&...> objects;
};

// The cheapest thing a host could do with a picture: one full-screen copy of the surface's
// input into its framebuffer.
class PlainCopy {
  public:
    explicit PlainCopy(const hostkit::HostSurface& surface);
    ~PlainCopy();
    PlainCopy(const PlainCopy&) = delete;
    PlainCopy& operator=(const PlainCopy&) = delete;

    bool Ready() const { return ready; }
    // One copy, queued; the GL state is as it was.
    void Submit();
    // One copy, finished.
    void Draw();

  private:
    const hostkit::HostSurface& surface;
    ShaderProgram program;
    ScreenQuad quad;
    bool ready = false;
};

// The median time of `step` over `runs` runs (after one untimed), in milliseconds.
double MedianMs(const std::function<void()>& step, int runs = 15);

// The time `measure` gives for `name`, measured on the first call of the run and kept.
double ReferenceMs(const std::string& name, const std::function<double()>& measure);

// A plain copy of the reference picture at this size (PlainCopy), in milliseconds: the unit
// of the speed targets. Zero when no copy could be drawn.
double PlainCopyMs(int width, int height);

// Runs the benchmark's loop over `step` and returns the time per iteration, in milliseconds.
template <typename Step> double TimedLoop(benchmark::State& state, Step&& step) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    for (auto _ : state) {
        step();
    }
    const std::chrono::duration<double, std::milli> elapsed = Clock::now() - start;
    return state.iterations() > 0 ? elapsed.count() / static_cast<double>(state.iterations()) : 0.0;
}

// Sets the counter `name` to ms over referenceMs, when both are known.
void SetRatio(benchmark::State& state, const char* name, double ms, double referenceMs);

// An effect on the framework whose body only copies its input, so that the framework's own
// passes are all a frame does. With pre, it also has a pre-pass that writes its position.
class CopyEffect : public FXBase {
  public:
    static const char* const kBody;

    explicit CopyEffect(bool withStudio3D = false, bool withPre = false);
    // The analysis fields, for benchmarks that look at them.
    const FieldGrid& Fields() const { return fieldGrid; }
};

} // namespace bench
