/*
 * Turns incoming datagrams into TUIO frames, dropping those that do not parse until one deadline,
 * shared by all the receives of a call, has run out.
 */
#include "tools/qv-render/track_receiver.h"

#include <chrono>

namespace qvrender {

std::optional<TuioFrame> TrackReceiver::Next(int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        // Clamped at 0, as skipped datagrams can use up the time.
        if (!socket.Receive(datagram, std::max<int>(0, static_cast<int>(left.count())))) {
            return std::nullopt;
        }
        if (std::optional<TuioFrame> frame = ParseTuioBundle(datagram.data(), datagram.size())) {
            return frame;
        }
    }
}

} // namespace qvrender
