// The tracks output's cost per frame, to set beside BM_WholeFrame/1280/720 of the same run:
//   BM_TuioSend     building and sending one bundle of 16 tracks to a loopback receiver
//   BM_TuioSendOff  the same call with the output switched off (a look at the cached switch)

#include "effect/tuio_output.h"
#include "effect/tuio_switch.h"
#include "hostkit/loopback_socket.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Sixteen tracks spread over the picture, as a busy show has them.
std::vector<BlobTrack> SixteenTracks() {
    std::vector<BlobTrack> tracks(16);
    for (int i = 0; i < 16; ++i) {
        const float x = 0.05f + 0.055f * i;
        tracks[static_cast<size_t>(i)] = BlobTrack{{x, 0.3f, x + 0.04f, 0.4f},
                                                   {x, 0.3f, x + 0.04f, 0.4f},
                                                   0.8f,
                                                   0.004f,
                                                   1.0f + i,
                                                   i + 1,
                                                   0};
    }
    return tracks;
}

void BM_TuioSend(benchmark::State& state) {
    // Emptied now and then, so that its buffer never fills (a full buffer would turn sends
    // into drops, which cost less).
    hostkit::LoopbackSocket sink;
    setenv("QV_TUIO", sink.Target().c_str(), 1);
    ResetTuioState();
    TuioOutput output;
    const std::vector<BlobTrack> tracks = SixteenTracks();
    double time = 0.0;
    int64_t frames = 0;
    for (auto _ : state) {
        output.Send(tracks, time, true);
        time += 1.0 / 60.0;
        if (++frames % 64 == 0) {
            state.PauseTiming();
            sink.Drain();
            state.ResumeTiming();
        }
    }
    if (output.Dropped() > 0) {
        state.SkipWithError("bundles were dropped");
    }
    unsetenv("QV_TUIO");
    ResetTuioState();
}
BENCHMARK(BM_TuioSend)->Unit(benchmark::kMicrosecond);

void BM_TuioSendOff(benchmark::State& state) {
    unsetenv("QV_TUIO");
    ResetTuioState();
    TuioOutput output;
    const std::vector<BlobTrack> tracks = SixteenTracks();
    for (auto _ : state) {
        output.Send(tracks, 0.0, true);
    }
    ResetTuioState();
}
BENCHMARK(BM_TuioSendOff)->Unit(benchmark::kMicrosecond);

} // namespace
