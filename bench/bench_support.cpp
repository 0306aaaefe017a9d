/*
 * Turns GL work into times that can be compared: a step is run repeatedly, its median is taken,
 * and reference times are kept by name so that later callers in the process divide by the same
 * number. Zero means "no time" throughout: a copy that isn't ready yields it, the cache keeps it,
 * and SetRatio then leaves the counter out.
 */
#include "bench/bench_support.h"

#include "host/scoped_bindings.h"
#include "shaders/shader_sources.h"

#include <algorithm>
#include <array>
#include <map>
#include <vector>

namespace bench {

ReferenceSurface::ReferenceSurface(int width, int height)
    : hostkit::HostSurface(width, height, width, height) {
    SetPicture([](int x, int y) {
        // Integer division gives the 64-pixel tile, so lighter tiles lie on diagonals: x = 320, y
        // = 0 gives 5 % 5 = 0 and is light, while x = 64, y = 0 gives 1 and takes the gradient.
        const bool square = (x / 64 + y / 64) % 5 == 0;
        return square ? std::array<float, 4>{0.9f, 0.9f, 0.8f, 1.0f}
                      : std::array<float, 4>{0.1f + 0.0001f * static_cast<float>(x), 0.1f,
                                             0.15f + 0.0001f * static_cast<float>(y), 1.0f};
    });
}

PlainCopy::PlainCopy(const hostkit::HostSurface& surface_) : surface(surface_) {
    ready = program.Compile(shaders::kPassVertex, shaders::kOutputCopy) && quad.Create();
}

PlainCopy::~PlainCopy() {
    program.Release();
    quad.Release();
}

void PlainCopy::Submit() {
    ScopedFramebufferBinding output(surface.HostFramebuffer());
    // Taken before glViewport, so that the caller's viewport is the one put back.
    ScopedViewport viewport;
    glViewport(0, 0, surface.OutputWidth(), surface.OutputHeight());
    ScopedProgramBinding binding(program.GetGLID());
    ScopedTextureUnits units;
    units.Bind(0, surface.InputTexture());
    glUniform1i(program.FindUniform("src"), 0);
    quad.Draw();
}

void PlainCopy::Draw() {
    Submit();
    glFinish();
}

double MedianMs(const std::function<void()>& step, int runs) {
    using Clock = std::chrono::steady_clock;
    step();
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const Clock::time_point start = Clock::now();
        step();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    // Only the middle element has to be in place: 15 runs give index 7, and an even count gives
    // the upper of the two middle times. `runs` must be at least 1.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[static_cast<size_t>(runs / 2)];
}

double ReferenceMs(const std::string& name, const std::function<double()>& measure) {
    static std::map<std::string, double> measured;
    const auto found = measured.find(name);
    if (found != measured.end()) {
        return found->second;
    }
    const double ms = measure();
    // A zero from a failed measurement is kept too, so it isn't tried again.
    measured.emplace(name, ms);
    return ms;
}

double PlainCopyMs(int width, int height) {
    return ReferenceMs("plain copy " + std::to_string(width) + "x" + std::to_string(height), [&] {
        // Declared before the copy, which holds a reference to it and is destroyed first.
        const ReferenceSurface surface(width, height);
        PlainCopy copy(surface);
        return copy.Ready() ? MedianMs([&] { copy.Draw(); }) : 0.0;
    });
}

void SetRatio(benchmark::State& state, const char* name, double ms, double referenceMs) {
    if (ms > 0.0 && referenceMs > 0.0) {
        state.counters[name] = ms / referenceMs;
    }
}

const char* const CopyEffect::kBody = R"(
vec4 fxPre( vec2 p ) { return vec4( p, 0.0, 1.0 ); }
void main() { fragColor = srcPM( i_uv / maxUV ); }
)";

CopyEffect::CopyEffect(bool withStudio3D, bool withPre) {
    if (withPre) {
        EnablePre(0.5f, 1036800.0);
    }
    FinishConstruction(kBody, withStudio3D, 0, 2);
}

} // namespace bench
