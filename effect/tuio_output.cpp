/*
 * Turns each tracking update into one TUIO bundle and sends it to every target the process-wide
 * switch names. Send picks a clock, updates the remembered motion of the tracks and only then
 * looks at the switch, so births and positions are already known when output is turned on. The
 * frame and the byte buffer are refilled on each call. The socket count and the instance numbers
 * are plain statics shared by all instances without a lock, so instances must not run on several
 * threads at once.
 */
#include "effect/tuio_output.h"

#include "effect/tuio_bundle_writer.h"
#include "effect/tuio_switch.h"
#include "framework/perf/outside_world.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
    CloseSockets();
}

int64_t TuioOutput::SocketsOpened() {
    return SocketCount();
}

UdpSocket* TuioOutput::SocketFor(int family) {
    UdpSocket& socket = family == AF_INET6 ? ipv6 : ipv4;
    // Tested here although Open also keeps a matching socket: Open returns true in both cases, and
    // only a real opening may add to the count.
    if (socket.Family() == family) {
        return &socket;
    }
    if (!socket.Open(family)) {
        return nullptr;
    }
    ++SocketCount();
    return &socket;
}

void TuioOutput::CloseSockets() {
    ipv4.Close();
    ipv6.Close();
}

namespace {

// Centre of a box in TUIO's terms: fractions of the picture, origin top left (field uv has its
// origin bottom left).
float CentreX(const float box[4]) {
    return 0.5f * (box[0] + box[2]);
}
// The flip is applied to the centre: a box from 0.6 to 0.8 in field uv has its centre at 0.7,
// which becomes 0.3 from the top.
float CentreY(const float box[4]) {
    return 1.0f - 0.5f * (box[1] + box[3]);
}

} // namespace

void TuioOutput::Follow(const std::vector<BlobTrack>& tracks, double hostTime, bool detected) {
    // Runs even without a usable time, so motions of departed tracks do not pile up. A track that
    // is only missed is still in the list and keeps its birth and last position.
    motions.erase(std::remove_if(motions.begin(), motions.end(),
                                 [&](const TrackMotion& motion) {
                                     return std::none_of(tracks.begin(), tracks.end(),
                                                         [&](const BlobTrack& track) {
                                                             return track.id == motion.id;
                                                         });
                                 }),
                  motions.end());
    if (!std::isfinite(hostTime)) {
        return; // a host without a clock: ages and velocities wait for one
    }
    for (const BlobTrack& track : tracks) {
        auto motion = std::find_if(motions.begin(), motions.end(),
                                   [&](const TrackMotion& m) { return m.id == track.id; });
        if (motion == motions.end() || hostTime < motion->placed) {
            // New, or the host's clock went back (a seek): start its clock again.
            if (motion == motions.end()) {
                motion = motions.insert(motions.end(), TrackMotion{});
            }
            *motion = TrackMotion{};
            motion->id = track.id;
            // With both times equal and no position yet, the first detection only records where
            // the track is; velocity stays 0 until a second one.
            motion->born = motion->placed = hostTime;
        }
        // Placed and the old position stay untouched here, so the next velocity spans the whole
        // gap. With detections at 10.0 and 10.1 s and a repeated update at 10.05, a move of 0.02
        // is divided by 0.1 and gives 0.2 per second.
        if (!detected || track.missed != 0) {
            continue; // nothing new about where it is
        }
        const float x = CentreX(track.target);
        const float y = CentreY(track.target);
        const double interval = hostTime - motion->placed;
        // Two detections at the same time would divide by zero; the earlier velocity is kept and
        // only the position moves on.
        if (motion->hasPosition && interval > 0.0) {
            motion->velocityX = Finite(static_cast<float>((x - motion->x) / interval));
            motion->velocityY = Finite(static_cast<float>((y - motion->y) / interval));
        }
        motion->x = x;
        motion->y = y;
        motion->placed = hostTime;
        motion->hasPosition = true;
    }
}

TuioFrame& TuioOutput::FrameOf(const std::vector<BlobTrack>& tracks, double hostTime) {
    frame.source = sourceName;
    // One number per frame, shared by all its targets. It starts at 1 and stands still while the
    // output is off, since Send returns before reaching this.
    frame.sequence = ++sequence;
    frame.blobs.clear();
    for (const BlobTrack& track : tracks) {
        if (track.missed != 0) {
            continue; // not seen on this update: not present
        }
        TuioBlob blob;
        blob.id = track.id;
        blob.x = Finite(CentreX(track.target));
        blob.y = Finite(CentreY(track.target));
        blob.width = Finite(track.target[2] - track.target[0]);
        blob.height = Finite(track.target[3] - track.target[1]);
        blob.fade = Finite(track.alpha);
        for (const TrackMotion& motion : motions) {
            if (motion.id == track.id) {
                blob.velocityX = motion.velocityX;
                blob.velocityY = motion.velocityY;
                // If the host time turns NaN after its clock was adopted, max passes the NaN
                // through and Finite makes the age 0.
                blob.age = Finite(static_cast<float>(std::max(hostTime - motion.born, 0.0)));
                break;
            }
        }
        frame.blobs.push_back(blob);
    }
    return frame;
}

void TuioOutput::SendTo(const TuioTarget& target) {
    UdpSocket* socket = SocketFor(target.address.ss_family);
    // Stays empty when no socket could be opened, so that case is counted as dropped without a
    // message.
    std::string refusal;
    if (socket != nullptr && socket->SendTo(bytes.data(), bytes.size(),
                                            reinterpret_cast<const sockaddr*>(&target.address),
                                            target.length, refusal)) {
        ++sent;
        return;
    }
    ++dropped; // would block, nobody listening (ICMP refused), no route: the next one
    if (!refusal.empty() && std::find(refusedTargets.begin(), refusedTargets.end(), target.text) ==
                                refusedTargets.end()) {
        refusedTargets.push_back(target.text);
        std::printf("Quor Vantile: tracks out cannot send to %s: %s\n", target.text.c_str(),
                    refusal.c_str());
        std::fflush(stdout);
    }
}

// Adopts the host's clock at the first finite time that differs from the recorded one, and never
// goes back. For host times 5.0, 5.0 and 5.016 the first two calls return the steady clock and the
// third returns 5.016; ages then restart from zero, because the motions are cleared.
double TuioOutput::Clock(double hostTime, double steadyNow) {
    if (!hostClockMoves && std::isfinite(hostTime) && std::isfinite(firstHostTime) &&
        hostTime != firstHostTime) {
        hostClockMoves = true;
        motions.clear(); // their times were the steady clock's
    }
    // Overwritten until a finite value arrives, so a NaN or infinite time never serves as the
    // reference.
    if (!std::isfinite(firstHostTime)) {
        firstHostTime = hostTime;
    }
    return hostClockMoves ? hostTime : steadyNow;
}

void TuioOutput::Send(const std::vector<BlobTrack>& tracks, double hostTime, bool detected) {
    const double steadyNow = CurrentOutsideWorld().now();
    const double now = Clock(hostTime, steadyNow);
    Follow(tracks, now, detected);
    const TuioSwitch& output = RefreshTuioSwitch(steadyNow);
    if (!output.on) {
        CloseSockets();
        // Forgetting the refusals lets each one be said again after the output is turned back on.
        refusedTargets.clear();
        return;
    }
    // Built once, at the first send, and kept through later switching, so receivers see the same
    // source when the output returns.
    if (sourceName.empty()) {
        sourceName = "QuorVantile@" + LocalHostName() + "/" + std::to_string(ProcessId()) + "." +
                     std::to_string(NextInstanceNumber());
    }
    const TuioFrame& current = FrameOf(tracks, now);
    if (!WriteTuioBundle(current, bytes)) {
        dropped += static_cast<int64_t>(output.targets.size());
        return;
    }
    for (const TuioTarget& target : output.targets) {
        SendTo(target);
    }
}
