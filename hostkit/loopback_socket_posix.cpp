/*
 * Opens a non-blocking UDP socket on the loopback address and takes datagrams from it. The
 * constructor learns the port the system chose and keeps it for Target. Receive tries to read
 * first and waits only when the queue is empty; Drain needs the same non-blocking mode to come to
 * an end.
 */
#include "hostkit/loopback_socket.h"

#include "hostkit/host_error.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hostkit {

namespace {

// More than the 65507 bytes a UDP datagram can carry over IPv4, so recv cuts none short.
constexpr size_t kLargestDatagram = 65536;

} // namespace

LoopbackSocket::LoopbackSocket() {
    const int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0) {
        throw HostError(std::string("cannot open a UDP socket: ") + std::strerror(errno));
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero, which asks bind for a free one; getsockname then writes the chosen
    // port into the same address.
    socklen_t length = sizeof address;
    if (bind(socketFd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        // Taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        close(socketFd);
        throw HostError("cannot listen on the loopback interface: " + why);
    }
    port = ntohs(address.sin_port);
    socketHandle = socketFd;
}

LoopbackSocket::~LoopbackSocket() {
    close(static_cast<int>(socketHandle));
}

std::string LoopbackSocket::Target() const {
    return "127.0.0.1:" + std::to_string(port);
}

bool LoopbackSocket::Receive(std::vector<uint8_t>& bytes, int timeoutMs) {
    const int socketFd = static_cast<int>(socketHandle);
    using Clock = std::chrono::steady_clock;
    // One deadline for the whole call, so an interrupted wait does not start the timeout again.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bytes.resize(kLargestDatagram);
    for (;;) {
        const ssize_t size = recv(socketFd, bytes.data(), bytes.size(), 0);
        // A size of 0 is an empty datagram, which counts as received.
        if (size >= 0) {
            bytes.resize(static_cast<size_t>(size));
            return true;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Less than a whole millisecond counts as none; with a timeout of 0 the single recv above
        // decides.
        if (left.count() <= 0) {
            return false;
        }
        pollfd waiting{socketFd, POLLIN, 0};
        // The result is not needed: after data, a timeout or a signal, the next recv and the
        // deadline decide.
        poll(&waiting, 1, static_cast<int>(left.count()));
    }
}

void LoopbackSocket::Drain() {
    char bytes[4096];
    while (recv(static_cast<int>(socketHandle), bytes, sizeof bytes, 0) >= 0) {
    }
}

} // namespace hostkit
