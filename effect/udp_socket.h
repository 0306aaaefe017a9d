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

// This process's id, which tells two hosts on one machine apart.
long ProcessId();

class UdpSocket {
  public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    // A socket of the address family, kept when one is already open for it. IPv4 sockets may
    // send to broadcast addresses.
    bool Open(int family);
    void Close();
    // The open socket's address family; 0 when none is open.
    int Family() const { return family; }

    // One datagram, never waiting: false when it would block or the send failed. `refusal`
    // then says why when the system refused the address itself (not a full buffer or a
    // listener that went away), and is emptied otherwise.
    bool SendTo(const void* bytes, size_t size, const sockaddr* address, socklen_t length,
                std::string& refusal);

  private:
#ifdef _WIN32
    SOCKET handle = INVALID_SOCKET;
#else
    int handle = -1;
#endif
    int family = 0;
};
