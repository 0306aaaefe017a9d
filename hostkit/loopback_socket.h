#pragma once

// A UDP socket on the loopback interface at a port the system picks: where a host (qv-render,
// a test, a benchmark) listens for what an effect sends to this machine. Bound to 127.0.0.1
// only, so nothing from outside the machine reaches it.

#include <cstdint>
#include <string>
#include <vector>

namespace hostkit {

class LoopbackSocket {
  public:
    LoopbackSocket(); // throws HostError when no socket can be had
    ~LoopbackSocket();
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    int Port() const { return port; }
    // "127.0.0.1:port", as an effect's target setting names it.
    std::string Target() const;

    // The next datagram into `bytes` (resized to it), waiting at most timeoutMs (0: only
    // what has arrived); false when none came.
    bool Receive(std::vector<uint8_t>& bytes, int timeoutMs);
    // Throws away whatever has arrived.
    void Drain();

  private:
    intptr_t socketHandle = -1; // a file descriptor, or a Winsock SOCKET
    int port = 0;
};

} // namespace hostkit
