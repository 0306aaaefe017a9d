#pragma once

// The tracks output's non-blocking UDP socket, over the platform's sockets: BSD sockets, or
// Winsock on Windows (started once per process, on first use).

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <sys/socket.h>
#endif

#include <cstddef>
#include <string>

// Starts the platform's sockets where they need starting; false when they cannot be. Name
// lookups and sockets call it first.
bool StartSockets();

// The machine's name, or "localhost" when it has none to give.
std::string LocalHostName();

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A socket of the address family, kept when one is already open for it.
    bool Open(int family);
    void Close();
    // The open socket's address family; 0 when none is open.
    int Family() const { return family; }

    // One datagram, never waiting: false when it would block or the send failed.
    bool SendTo(const void* bytes, size_t size, const sockaddr* address, socklen_t length);

  private:
#ifdef _WIN32
    SOCKET handle = INVALID_SOCKET;
#else
    int handle = -1;
#endif
    int family = 0;
};
