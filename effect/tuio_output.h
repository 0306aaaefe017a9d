#pragma once

// An instance's tracks output: each tracking update, one TUIO bundle to the target the
// process-wide switch names (TuioSwitch), over a non-blocking UDP socket.
//
// While the switch is off it holds no socket and costs one look at a cached switch per
// frame. A send that fails or would block drops that frame's bundle and counts it; the
// render thread never waits on the network. The source name is "QuorVantile@" and the host
// name, then "/" and a number that tells this process's instances apart (1 for the first to
// send, 2 for the next).

#include "effect/blob_types.h"
#include "effect/tuio_bundle.h"
#include "effect/udp_socket.h"

#include <cstdint>
#include <string>
#include <vector>

class TuioOutput {
  public:
    TuioOutput();
    ~TuioOutput();
    TuioOutput(const TuioOutput&) = delete;
    TuioOutput& operator=(const TuioOutput&) = delete;

    // After a tracking update: the tracks as they now are, and the host's time (seconds),
    // from which velocities are taken per second.
    void Send(const std::vector<BlobTrack>& tracks, double hostTime);

    int64_t Sent() const { return sent; }
    int64_t Dropped() const { return dropped; }
    const std::string& SourceName() const { return sourceName; }

    // Sockets opened by every instance since load (tests: none while the output is off).
    static int64_t SocketsOpened();

  private:
    bool OpenSocket(int family);
    void CloseSocket();
    TuioFrame& FrameOf(const std::vector<BlobTrack>& tracks, float interval);

    UdpSocket socket;
    std::string sourceName; // set when first switched on
    int32_t sequence = 0;
    double lastHostTime = -1.0;
    std::vector<TuioBlob> previous; // last update's blobs, for velocities
    TuioFrame frame;                // storage reused frame to frame
    std::vector<uint8_t> bytes;     // likewise
    int64_t sent = 0;
    int64_t dropped = 0;
};
