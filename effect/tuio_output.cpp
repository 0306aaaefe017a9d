#include "effect/tuio_output.h"

#include "effect/tuio_bundle_writer.h"
#include "effect/tuio_switch.h"
#include "framework/frame_timing.h"
#include "framework/perf/perf_environment.h"

#include <cmath>

namespace {

int64_t& SocketCount() {
    static int64_t count = 0;
    return count;
}

// Numbers go to instances as they first send, so that a lone instance is always 1.
int NextInstanceNumber() {
    static int count = 0;
    return ++count;
}

// A figure for the wire: non-finite becomes 0.
float Finite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

} // namespace

TuioOutput::TuioOutput() = default;

TuioOutput::~TuioOutput() {
    CloseSocket();
}

int64_t TuioOutput::SocketsOpened() {
    return SocketCount();
}

bool TuioOutput::OpenSocket(int family) {
    if (socket.Family() == family) {
        return true;
    }
    if (!socket.Open(family)) {
        return false;
    }
    ++SocketCount();
    return true;
}

void TuioOutput::CloseSocket() {
    socket.Close();
}

TuioFrame& TuioOutput::FrameOf(const std::vector<BlobTrack>& tracks, float interval) {
    frame.source = sourceName;
    frame.sequence = ++sequence;
    frame.blobs.clear();
    for (const BlobTrack& track : tracks) {
        TuioBlob blob;
        blob.id = track.id;
        // Field uv has its origin bottom left; TUIO's is top left.
        blob.x = Finite(0.5f * (track.box[0] + track.box[2]));
        blob.y = Finite(1.0f - 0.5f * (track.box[1] + track.box[3]));
        blob.width = Finite(track.box[2] - track.box[0]);
        blob.height = Finite(track.box[3] - track.box[1]);
        blob.age = Finite(track.age);
        blob.fade = Finite(track.alpha);
        for (const TuioBlob& before : previous) {
            if (before.id == track.id) {
                blob.velocityX = Finite((blob.x - before.x) / interval);
                blob.velocityY = Finite((blob.y - before.y) / interval);
                break;
            }
        }
        frame.blobs.push_back(blob);
    }
    previous = frame.blobs;
    return frame;
}

void TuioOutput::Send(const std::vector<BlobTrack>& tracks, double hostTime) {
    const TuioSwitch& output = RefreshTuioSwitch(CurrentPerfEnvironment().now());
    if (!output.on) {
        CloseSocket();
        previous.clear();
        lastHostTime = -1.0;
        return;
    }
    if (sourceName.empty()) {
        sourceName = "QuorVantile@" + LocalHostName() + "/" + std::to_string(NextInstanceNumber());
    }
    const float interval = AdvanceFrameInterval(hostTime, lastHostTime);
    const TuioFrame& current = FrameOf(tracks, interval);
    if (!OpenSocket(output.target.address.ss_family) || !WriteTuioBundle(current, bytes)) {
        ++dropped;
        return;
    }
    if (!socket.SendTo(bytes.data(), bytes.size(),
                       reinterpret_cast<const sockaddr*>(&output.target.address),
                       output.target.length)) {
        ++dropped; // would block, nobody listening (ICMP refused), no route: the next one
        return;
    }
    ++sent;
}
