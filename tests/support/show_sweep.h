#pragma once

// A show in fast motion, to find frames that stall: a performer moves every parameter of the
// effect through its thresholds and picks every option value, one change every few frames,
// over a moving picture. Each frame is timed on the wall clock up to glFinish, as a host that
// presents every frame waits for it.
//
// A stall is a frame longer than 2.5 times the median of the frames after it, and at least
// 150 ms longer: a freeze a projector shows, whatever the machine's speed. A frame is judged
// against the frames after it up to the next change: work that a change brings for good (a
// larger output) raises those too, so only a one-off cost counts. The process must also have
// spent 150 ms more CPU time on it than on that median frame: a compile is work of its own,
// where a frame that only waited while another process had the machine (a shared CI machine,
// tests running side by side) is not the effect's stall.
//
// Used by the stall test and the stall benchmark; needs a current GL context, nothing of
// GoogleTest.

#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/host_surface.h"

#include <functional>
#include <string>
#include <vector>

namespace showsweep {

// One thing the performer does between frames: a parameter set to a value (by name), or the
// host's output resized.
struct Change {
    std::string parameter; // empty for a resize
    float value = 0.0f;
    int width = 0; // a resize's output size
    int height = 0;
    std::string label; // "Material = Sparks", "output 2720x1530"
};

// The changes: every range parameter to its minimum, maximum and back to its default (which
// crosses every threshold inside the range), every option value of every option parameter,
// each debris "Material" with "Scope" Person and "Debris" 0.8, and the output grown to a large
// size and back (the targets that follow the output's size are made anew).
std::vector<Change> ShowChanges(const hostkit::EffectDescription& effect, int width, int height);

struct TimedFrame {
    double seconds = 0.0;    // from the call to the end of glFinish
    double cpuSeconds = 0.0; // the process's CPU time over the same span, all threads
    int change = -1;         // the change made just before this frame, or -1
};

// Plays the show: `framesPerChange` frames after each change, each with the next picture of
// a moving scene. The picture's drawing and upload are not timed. `onFrame` (optional) sees
// each frame after it is timed.
std::vector<TimedFrame> PlayShow(hostkit::EffectInstance& instance,
                                 const hostkit::EffectDescription& effect,
                                 hostkit::HostSurface& surface, const std::vector<Change>& changes,
                                 int framesPerChange,
                                 const std::function<void(int frame)>& onFrame = {});

struct Stall {
    int frame = 0;
    double seconds = 0.0;
    double medianAfter = 0.0; // of the frames after it
    double extraCpu = 0.0;    // CPU seconds above the median of the frames after it
    int change = -1;          // the latest change at or before the frame
};

// Every stall, judged against the median of up to `window` frames after each frame and before
// the next change; frames with fewer than three such frames after them are not judged.
std::vector<Stall> FindStalls(const std::vector<TimedFrame>& frames, int window = 8);

// The worst frames by their ratio to the median after them, worst first.
std::vector<Stall> WorstRatios(const std::vector<TimedFrame>& frames, size_t count, int window = 8);

// "frame 12: 1.402 s, 4.9x the 0.287 s after it (+1.104 s of CPU), after Studio_3D = 1"
std::string Describe(const Stall& stall, const std::vector<Change>& changes);

} // namespace showsweep
