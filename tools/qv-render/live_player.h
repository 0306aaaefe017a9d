#pragma once

// qv-render --live: the effect on a clip, a still, the built-in clip or a camera, shown in a
// window as the frames come, with its parameters on the keyboard.
//
// Each turn of the render loop handles the keys, takes the newest decoded frame if one came
// (else the last one is shown again: the loop never waits on its input), lets the effect draw
// into the host framebuffer exactly as a file render does, copies that to the window with a
// plain blit, lays the overlay over it and presents at the display's pace (vsync). The
// window's size is the effect's viewport; with --record the viewport keeps the recording's
// size and the window shows it scaled. Everything ends cleanly on Q, Esc, a closed window or
// SIGINT: the effect's instance is released before its context.

#include "tools/qv-render/render_options.h"

#include <cstdint>
#include <string>

namespace qvrender {

struct LiveReport {
    double seconds = 0.0;
    int64_t shown = 0;       // frames the effect drew and the window showed
    int64_t inputFrames = 0; // decoded from the input
    int64_t repeated = 0;    // shown again because no new input frame had come
    int64_t dropped = 0;     // decoded but never shown, because newer ones came first
    // From a decoded frame's arrival to the return of the swap that shows it, summed over the
    // frames shown: the player's own latency, before the display's.
    double latencySeconds = 0.0;
    int64_t latencyFrames = 0; // frames summed
    std::string ending;        // why it stopped, when not asked to (the input ended)
};

// Throws RenderError on any failure, after closing the window and the recording.
LiveReport PlayLive(const RenderOptions& options);

std::string FormatLiveSummary(const RenderOptions& options, const LiveReport& report);

} // namespace qvrender
