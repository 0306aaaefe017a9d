#include "effect/udp_socket.h"

// FIONBIO is an unsigned value past LONG_MAX that ioctlsocket takes as a long: said once,
// explicitly, so that the conversion is no surprise (Winsock reads the same bits).
constexpr long kNonBlockingCommand = static_cast<long>(FIONBIO);

bool StartSockets() {
    // Once per process and never cleaned up: Winsock counts its users, and a host may hold
    // sockets of its own past our unload.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

std::string LocalHostName() {
    char name[256] = "";
    if (!StartSockets() || gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

long ProcessId() {
    return static_cast<long>(GetCurrentProcessId());
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(int addressFamily) {
    if (handle != INVALID_SOCKET && family == addressFamily) {
        return true;
    }
    Close();
    if (!StartSockets()) {
        return false;
    }
    // Not inherited by processes the host starts, as on Linux (close-on-exec).
    handle =
        WSASocketW(addressFamily, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (handle == INVALID_SOCKET) {
        return false;
    }
    u_long nonBlocking = 1;
    if (ioctlsocket(handle, kNonBlockingCommand, &nonBlocking) != 0) {
        Close();
        return false;
    }
    const BOOL one = TRUE;
    if (addressFamily == AF_INET &&
        setsockopt(handle, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one),
                   sizeof one) != 0) {
        Close();
        return false;
    }
    family = addressFamily;
    return true;
}

void UdpSocket::Close() {
    if (handle != INVALID_SOCKET) {
        closesocket(handle);
    }
    handle = INVALID_SOCKET;
    family = 0;
}

bool UdpSocket::SendTo(const void* bytes, size_t size, const sockaddr* address, socklen_t length,
                       std::string& refusal) {
    refusal.clear();
    const int written =
        sendto(handle, static_cast<const char*>(bytes), static_cast<int>(size), 0, address, length);
    if (written == static_cast<int>(size)) {
        return true;
    }
    const int error = written == SOCKET_ERROR ? WSAGetLastError() : 0;
    if (error != 0 && error != WSAEWOULDBLOCK && error != WSAECONNRESET && error != WSAENOBUFS &&
        error != WSAEINTR) {
        refusal = "Winsock error " + std::to_string(error);
    }
    return false;
}
