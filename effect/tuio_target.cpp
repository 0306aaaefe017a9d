/*
 * Turns the text of one target into a socket address in two steps. SplitTuioTarget checks the form
 * by text alone, and ReadTuioTarget hands only an accepted host and port to getaddrinfo. Both
 * report failure as an empty optional with a problem text, which the caller can show next to the
 * setting.
 */
#include "effect/tuio_target.h"

#include <cstring>
#ifndef _WIN32
#include <netdb.h>
#endif

namespace {

std::string Trimmed(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// The length and digit tests come before stoi so that it cannot throw: at most 99999 reaches it.
// Refusing a leading zero rules out port 0 as well as forms such as 0080.
bool IsPort(const std::string& text) {
    if (text.empty() || text.size() > 5 || text[0] == '0') {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return std::stoi(text) <= 65535;
}

// Checks characters and length, not structure; dotted IPv4 addresses pass through here too.
// Whether the name means anything is left to the resolver.
bool IsHostName(const std::string& text) {
    if (text.empty() || text.size() > 253 || text.front() == '-' || text.front() == '.') {
        return false;
    }
    for (char c : text) {
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '.' || c == '-';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

// Only a character filter, with the dot allowed for addresses that end in IPv4 form. A zone suffix
// is refused, as the percent sign is not in the set.
bool IsIpv6Text(const std::string& text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') ||
                             (c >= 'A' && c <= 'F') || c == ':' || c == '.';
        if (!allowed) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<TuioTargetText> SplitTuioTarget(const std::string& setting, std::string& problem) {
    const std::string text = Trimmed(setting);
    const std::string usage = "expected host:port or a port from 1 to 65535";
    if (text.empty()) {
        problem = "it is empty; " + usage;
        return std::nullopt;
    }
    // The last colon marks the port, since an IPv6 address has colons of its own: "[::1]:3333"
    // splits into "[::1]" and "3333". An unbracketed "::1" splits into ":" and "1", and the host
    // check then refuses it.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        if (!IsPort(text)) {
            problem = usage;
            return std::nullopt;
        }
        return TuioTargetText{"127.0.0.1", text};
    }
    std::string host = text.substr(0, colon);
    const std::string port = text.substr(colon + 1);
    if (!IsPort(port)) {
        problem = "'" + port + "' is not a port from 1 to 65535";
        return std::nullopt;
    }
    // The size test must come first, because front and back need a non-empty string. For ":3333"
    // the host is empty and goes on to IsHostName, which refuses it.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
        if (!IsIpv6Text(host)) {
            problem = "'" + host + "' is not an IPv6 address";
            return std::nullopt;
        }
    } else if (!IsHostName(host)) {
        problem = "'" + host + "' is not a host name or address (an IPv6 address goes in [])";
        return std::nullopt;
    }
    return TuioTargetText{host, port};
}

TuioTargetReading ReadTuioTarget(const std::string& setting) {
    TuioTargetReading reading;
    const std::optional<TuioTargetText> parts = SplitTuioTarget(setting, reading.problem);
    if (!parts) {
        return reading;
    }
    addrinfo hints{};
    // Either family is accepted; the one found here later decides which of the output's two
    // sockets is used.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    // The port is already known to be digits, so no service name needs looking up.
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (!StartSockets()) {
        reading.problem = "'" + parts->host + "' cannot be resolved (no sockets)";
        return reading;
    }
    const int status = getaddrinfo(parts->host.c_str(), parts->port.c_str(), &hints, &found);
    if (status != 0 || found == nullptr) {
        reading.problem =
            "'" + parts->host + "' cannot be resolved (" + std::string(gai_strerror(status)) + ")";
        return reading;
    }
    TuioTarget target;
    // Takes the first result only. The copy must be made before freeaddrinfo releases the list;
    // sockaddr_storage has room for either family.
    std::memcpy(&target.address, found->ai_addr, found->ai_addrlen);
    target.length = static_cast<socklen_t>(found->ai_addrlen);
    // Keeps the user's wording: a bare "3333" stays "3333" here, although its address is the local
    // machine's.
    target.text = Trimmed(setting);
    freeaddrinfo(found);
    reading.target = target;
    return reading;
}
