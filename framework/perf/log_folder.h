#pragma once

// Where the performance log goes, and whether it is on: the process-wide switch.
//
// The log is switched on while the host runs, either by "FX_PERF" in the environment or by a
// file named "perf_on" (or "perf_on.txt", as a Windows user whose Explorer hides extensions
// makes it) in one of the candidate folders, each "QuorFX" under a documents
// folder: the user's documents folder first (the shell's on Windows, XDG's on Linux), then the
// "Documents" folders under $OneDrive, $USERPROFILE and $PUBLIC where those are set, in that order.
// The marker's folder receives "perf.log"; with "FX_PERF" alone the first candidate does, or the
// current directory when there is no candidate at all. No folder is ever created.
//
// A scan looks at the environment and at most two status queries per candidate, and runs at
// most every 3 s whatever the number of instances, so the log costs the file system nothing
// worth measuring. When the switch turns on or off, or the folder changes, one line on
// standard output says so and where the log goes. State is process-wide and unguarded: the
// host drives every instance from its render thread.

#include "framework/perf/documents_folder.h"
#include "framework/perf/outside_world.h"

#include <array>
#include <string>
#include <vector>

// The names a switch file may have in a candidate folder: as documented, and with the ".txt"
// that Windows Explorer adds unseen when it hides extensions.
constexpr std::array<const char*, 2> kPerfMarkerNames = {"perf_on", "perf_on.txt"};
constexpr std::array<const char*, 2> kTuioFileNames = {"tuio.txt", "tuio.txt.txt"};

// The candidate folders, each ending in the separator, in order: documents + "/QuorFX/" when
// documents is not empty, then $OneDrive, $USERPROFILE and $PUBLIC + "/Documents/QuorFX/"
// for each that exists ("\" for "/" on Windows). Duplicates stay.
std::vector<std::string> BuildLogFolderCandidates(const std::string& documents,
                                                  const VariableLookup& variable,
                                                  char separator = kPathSeparator);

// The process's candidates: built on first use and kept, built again on each use while
// empty. The documents folder is looked up once per process.
const std::vector<std::string>& LogFolderCandidates();

struct PerfLogSwitch {
    bool on = false;
    std::string folder; // where "perf.log" goes, ending in the separator; may be empty
};

// The switch as it stands after running the scan, when due at `now`: at least 3 s after the
// last one, or at once when the last one's schedule lies more than 10 s ahead (the clock
// went back).
const PerfLogSwitch& RefreshPerfLogSwitch(double now);

// Forgets the switch, the folder, the scan schedule, the candidates and the documents
// folder, as at load (tests).
void ResetPerfLogState();
