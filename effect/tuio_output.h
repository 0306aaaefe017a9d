#pragma once

// An instance's tracks output: each tracking update, one TUIO bundle to every target the
// process-wide switch names (TuioSwitch), over non-blocking UDP sockets (one per address
// family; IPv4 ones may broadcast).
//
// While the switch is off it holds no socket and costs one look at a cached switch per
// frame, and keeping each track's birth and last position. A send that fails or would block drops
// that target's bundle and counts it; the render thread never waits on the network. When the system
// refuses a target outright (a broadcast address it will not send to, no route), that is said once
// on standard output. The source name is "QuorVantile@" and the host name, then "/", the process
// id, "." and a number that tells this process's instances apart (1 for the first to send, 2 for
// the next): two hosts on one machine differ.

#include "effect/blob_types.h"
#include "effect/tuio_bundle.h"
#include "effect/tuio_target.h"
#include "effect/udp_socket.h"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

class TuioOutput {
  public:
    TuioOutput();
    ~TuioOutput();
    TuioOutput(const TuioOutput&) = delete;
    TuioOutput& operator=(const TuioOutput&) = delete;

    // After a tracking update: the tracks as they now are, the host's time (seconds), and
    // whether the update tracked a new detection (true) or the last one again (false).
    // A bundle reports where each body is now: only the tracks matched on this update are
    // alive, each with the box of the detection it matched (not the eased box the plates
    // show), its velocity from its last two detected positions over the host time between
    // them, and its age in seconds of host time. A track the tracker takes up again after
    // missing keeps its id: it is the same body, with the same code on its plate.
    void Send(const std::vector<BlobTrack>& tracks, double hostTime, bool detected);

    // Bundles sent and dropped, counted per target.
    int64_t Sent() const { return sent; }
    int64_t Dropped() const { return dropped; }
    const std::string& SourceName() const { return sourceName; }

    // Sockets opened by every instance since load (tests: none while the output is off).
    static int64_t SocketsOpened();

  private:
    UdpSocket* SocketFor(int family); // open, or null when none can be had
    void CloseSockets();
    void SendTo(const TuioTarget& target);
    // The host's time once it has been seen to move; until then (a host that sends none) the
    // steady clock's.
    double Clock(double hostTime, double steadyNow);
    void Follow(const std::vector<BlobTrack>& tracks, double hostTime, bool detected);
    TuioFrame& FrameOf(const std::vector<BlobTrack>& tracks, double hostTime);

    // What the output remembers of each track, even while off: when it was born and where it
    // was last detected, for ages and velocities.
    struct TrackMotion {
        int32_t id = 0;
        double born = 0.0;   // host seconds
        double placed = 0.0; // host seconds of the last detected position
        float x = 0.0f, y = 0.0f;
        float velocityX = 0.0f, velocityY = 0.0f;
        bool hasPosition = false;
    };

    UdpSocket ipv4;
    UdpSocket ipv6;
    std::string sourceName;                  // set when first switched on
    std::vector<std::string> refusedTargets; // said once each while the switch stays on
    int32_t sequence = 0;
    std::vector<TrackMotion> motions; // one per track, in no order
    double firstHostTime = std::numeric_limits<double>::quiet_NaN();
    bool hostClockMoves = false;
    TuioFrame frame;            // storage reused frame to frame
    std::vector<uint8_t> bytes; // likewise
    int64_t sent = 0;
    int64_t dropped = 0;
};
