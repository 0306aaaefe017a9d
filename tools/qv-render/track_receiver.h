#pragma once

// Where qv-render receives the effect's tracks: a loopback socket (the host kit's), read as
// TUIO bundles.

#include "effect/tuio_bundle.h"
#include "hostkit/loopback_socket.h"

#include <optional>
#include <vector>

namespace qvrender {

class TrackReceiver {
  public:
    int Port() const { return socket.Port(); }

    // The next TUIO bundle, waiting at most timeoutMs for it (0: only what has arrived);
    // nothing when none came. Datagrams that are not TUIO blob bundles are skipped.
    std::optional<TuioFrame> Next(int timeoutMs);

  private:
    hostkit::LoopbackSocket socket;
    std::vector<uint8_t> datagram;
};

} // namespace qvrender
