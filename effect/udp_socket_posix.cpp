/*
 * Implements the non-blocking UDP socket on POSIX calls. The handle and the family change
 * together: the family is set only once a socket is fully configured, so a nonzero family means
 * one is ready.
 */
#include "effect/udp_socket.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

bool StartSockets() {
    return true;
}

std::string LocalHostName() {
    // Zero-filled, with the last byte held back from gethostname, so a cut-off name still ends in
    // a terminator.
    char name[256] = "";
    if (gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
        return "localhost";
    }
    return name;
}

long ProcessId() {
    return static_cast<long>(getpid());
}

UdpSocket::~UdpSocket() {
    Close();
}

bool UdpSocket::Open(int addressFamily) {
    if (handle >= 0 && family == addressFamily) {
        return true;
    }
    // Releases a socket of another family before its handle is overwritten.
    Close();
    handle = socket(addressFamily, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (handle < 0) {
        return false;
    }
    const int one = 1;
    if (addressFamily == AF_INET &&
        setsockopt(handle, SOL_SOCKET, SO_BROADCAST, &one, sizeof one) != 0) {
        Close();
        return false;
    }
    family = addressFamily;
    return true;
}

void UdpSocket::Close() {
    if (handle >= 0) {
        close(handle);
    }
    handle = -1;
    family = 0;
}

bool UdpSocket::SendTo(const void* bytes, size_t size, const sockaddr* address, socklen_t length,
                       std::string& refusal) {
    refusal.clear();
    const ssize_t written =
        sendto(handle, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL, address, length);
    if (written == static_cast<ssize_t>(size)) {
        return true;
    }
    // Read straight after sendto, before another call can change errno. A short write counts as
    // failure with no refusal text.
    const int error = written < 0 ? errno : 0;
    if (error != 0 && error != EAGAIN && error != EWOULDBLOCK && error != ECONNREFUSED &&
        error != EINTR && error != ENOBUFS) {
        refusal = std::strerror(error);
    }
    return false;
}
