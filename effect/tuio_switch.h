#pragma once

// Whether the tracks go out over OSC, and where: the process-wide switch.
//
// Off until the user asks, without restarting the host: "QV_TUIO" in the environment
// ("host:port", or a port on this machine, or several of them separated by commas, each
// getting every bundle), else the first line of a file "tuio.txt" (or
// "tuio.txt.txt", as Windows Explorer names it when it hides extensions) in the first of the
// performance log's candidate folders that has one. The world is looked at no more often than
// every 3 s, whatever the number of instances; the setting is read (and a name resolved) only
// when its text changed. Turning on, off or to another target is said once on standard
// output, with where the tracks go; a bad target is reported once and left out, and a
// setting with no good target leaves the output off. State is process-wide and unguarded: the host
// drives every instance from its render thread.

#include "effect/tuio_target.h"

#include <string>
#include <vector>

struct TuioSwitch {
    bool on = false;
    std::vector<TuioTarget> targets; // at least one while on, each named once

    // "a, b": where the tracks go, as the setting named the targets.
    std::string TargetsText() const;
};

// The switch after the look due at `now` (steady seconds), if one is due: at least 3 s
// after the last, or at once when the last one's schedule lies more than 10 s ahead.
const TuioSwitch& RefreshTuioSwitch(double now);

// Forgets the switch, its setting and its schedule, as at load (tests).
void ResetTuioState();
