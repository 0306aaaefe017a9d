#pragma once

// Where the tracks output goes: a "host:port" or "port" setting, read strictly.
//
// The host is an IPv4 address, an IPv6 address in brackets ("[::1]:3333") or a name made of
// letters, digits, dots and hyphens; the port is 1 to 65535 in decimal. Spaces around the
// whole are ignored; anything else makes the setting bad. A name is resolved here, once,
// when the setting is read, so that the render thread never waits on a name service while
// it sends.

#include "effect/udp_socket.h"

#include <optional>
#include <string>

struct TuioTarget {
    sockaddr_storage address{};
    socklen_t length = 0;
    std::string text; // "host:port" as read, for messages
};

struct TuioTargetReading {
    std::optional<TuioTarget> target;
    std::string problem; // why there is no target
};

// The host and port of a setting, or a problem; no name service is asked.
struct TuioTargetText {
    std::string host; // "127.0.0.1" for a bare port; IPv6 without its brackets
    std::string port;
};
std::optional<TuioTargetText> SplitTuioTarget(const std::string& setting, std::string& problem);

// SplitTuioTarget, then the address: numeric hosts directly, names through the resolver.
TuioTargetReading ReadTuioTarget(const std::string& setting);
