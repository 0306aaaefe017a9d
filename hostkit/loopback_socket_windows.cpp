/*
 * Opens a UDP socket on the loopback address through Winsock and reads datagrams from it without
 * blocking. Each object holds one Winsock start from construction to destruction, because the
 * socket calls need the library running. Receive alternates an immediate recv with a wait bounded
 * by the time left, until a datagram or the deadline arrives.
 */
#include "hostkit/loopback_socket.h"

#include "hostkit/host_error.h"

#include <chrono>
#include <winsock2.h>
#include <ws2tcpip.h>

// FIONBIO is an unsigned value past LONG_MAX that ioctlsocket takes as a long: said once,
// explicitly, so that the conversion is no surprise (Winsock reads the same bits).
constexpr long kNonBlockingCommand = static_cast<long>(FIONBIO);

namespace hostkit {

namespace {

// More than the 65507 bytes a UDP datagram can carry over IPv4; a buffer too small would make recv
// fail with WSAEMSGSIZE.
constexpr size_t kLargestDatagram = 65536;

// Reads the thread's last Winsock error, so it must be called before the cleanup calls, which may
// replace it.
std::string SocketError() {
    return "Winsock error " + std::to_string(WSAGetLastError());
}

// Undoes the cast with which the constructor stores the socket in the header's platform-neutral
// field.
SOCKET Handle(intptr_t stored) {
    return static_cast<SOCKET>(stored);
}

} // namespace

LoopbackSocket::LoopbackSocket() {
    // Winsock counts its users: this start is paired with the cleanup in the destructor.
    WSADATA data;
    // A failed start needs no cleanup. After a successful one, each failure below must call
    // WSACleanup itself, since the destructor does not run when a constructor throws.
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        throw HostError("cannot start Winsock");
    }
    const SOCKET handle = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (handle == INVALID_SOCKET) {
        const std::string why = SocketError();
        WSACleanup();
        throw HostError("cannot open a UDP socket: " + why);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    u_long nonBlocking = 1;
    // The zero port lets bind pick a free one, so getsockname can only follow it. The chain stops
    // at the first failure, which keeps that call's error for the message.
    if (bind(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(handle, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        ioctlsocket(handle, kNonBlockingCommand, &nonBlocking) != 0) {
        const std::string why = SocketError();
        closesocket(handle);
        WSACleanup();
        throw HostError("cannot listen on the loopback interface: " + why);
    }
    port = ntohs(address.sin_port);
    socketHandle = static_cast<intptr_t>(handle);
}

LoopbackSocket::~LoopbackSocket() {
    // The socket has to go first: closesocket needs Winsock still started.
    closesocket(Handle(socketHandle));
    WSACleanup();
}

std::string LoopbackSocket::Target() const {
    return "127.0.0.1:" + std::to_string(port);
}

bool LoopbackSocket::Receive(std::vector<uint8_t>& bytes, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    // Fixed once, so that going round the loop does not lengthen the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    bytes.resize(kLargestDatagram);
    for (;;) {
        const int size = recv(Handle(socketHandle), reinterpret_cast<char*>(bytes.data()),
                              static_cast<int>(bytes.size()), 0);
        // An empty datagram has size 0 and is still a success.
        if (size >= 0) {
            bytes.resize(static_cast<size_t>(size));
            return true;
        }
        // Only an empty queue is worth waiting for; other errors end the call at once.
        if (WSAGetLastError() != WSAEWOULDBLOCK) {
            return false;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return false;
        }
        WSAPOLLFD waiting{Handle(socketHandle), POLLRDNORM, 0};
        // The result is left unread because the next recv and the deadline settle every outcome.
        WSAPoll(&waiting, 1, static_cast<int>(left.count()));
    }
}

void LoopbackSocket::Drain() {
    char bytes[4096];
    while (recv(Handle(socketHandle), bytes, sizeof bytes, 0) >= 0) {
    }
}

} // namespace hostkit
