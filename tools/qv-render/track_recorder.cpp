/*
 * Writes one entry to the tracks file per recorded frame, holding the blobs of the bundle that
 * arrived or an empty list. Frame 0 decides the rest: if it brings nothing, later calls no longer
 * wait and their empty frames go uncounted.
 */
#include "tools/qv-render/track_recorder.h"

#include "tools/qv-render/tuio_environment.h"

#include <cstdio>

namespace qvrender {

namespace {

constexpr int kFirstWaitMs = 2000; // the effect may first look at its settings, resolve, open
constexpr int kWaitMs = 1000;

} // namespace

// The receiver is declared before the target, so its port is known by the time QV_TUIO is set.
TrackRecorder::TrackRecorder(const std::string& path, ExistingFile existing)
    : file(path, existing), target("127.0.0.1:" + std::to_string(receiver.Port())) {}

void TrackRecorder::Record(int64_t number, double seconds) {
    const int wait = !effectSends ? 0 : (number == 0 ? kFirstWaitMs : kWaitMs);
    const std::optional<TuioFrame> frame = receiver.Next(wait);
    if (frame) {
        file.Write(number, seconds, frame->blobs);
        return;
    }
    file.Write(number, seconds, {});
    if (number == 0) {
        effectSends = false;
        std::fprintf(stderr, "qv-render: the effect sends no tracks; the tracks file lists the "
                             "frames without any\n");
    } else if (effectSends) {
        ++framesWithoutBundle;
    }
}

void TrackRecorder::Finish() {
    file.Finish();
    if (framesWithoutBundle > 0) {
        std::fprintf(stderr,
                     "qv-render: the tracks of %lld frames did not arrive; they are "
                     "listed without any\n",
                     static_cast<long long>(framesWithoutBundle));
    }
}

} // namespace qvrender
