/*
 * Decides from the environment and from marker files whether the log is on and which folder
 * receives it. RefreshPerfLogSwitch is the entry point: between scans it hands back the stored
 * answer, and when a scan is due it builds a new answer from the candidate folders, reports a
 * change and stores the result. Everything is kept in one static state object, so the references
 * returned here see later scans and resets.
 */
#include "framework/perf/log_folder.h"

#include <cstdio>
#include <utility>

namespace {

constexpr double kScanInterval = 3.0;
// A schedule further ahead than this was made by a clock that has since gone back.
constexpr double kClockJumpGuard = 10.0;

struct LogFolderState {
    PerfLogSwitch current;
    double nextScan = 0.0;
    // Unset means not looked up yet; an empty string means the lookup ran and found nothing, and
    // it is not repeated.
    std::optional<std::string> documents; // looked up once
    std::vector<std::string> candidates;
};

LogFolderState& State() {
    static LogFolderState state;
    return state;
}

// One line when the log turns on or off or moves: the user switched it and wants to know it
// took, and where to look.
void ReportSwitch(const PerfLogSwitch& now, const std::string& source,
                  const OutsideWorld& environment) {
    if (!now.on) {
        std::printf("Quor Vantile: performance log off\n");
    } else if (now.folder.empty()) {
        std::printf("Quor Vantile: performance log on (%s): perf.log in the host's current "
                    "folder\n",
                    source.c_str());
    } else {
        // Without a marker, the folder may not be there: the plugin makes none.
        const bool missing = source == "FX_PERF" && !environment.exists(now.folder);
        std::printf("Quor Vantile: performance log on (%s): %sperf.log%s\n", source.c_str(),
                    now.folder.c_str(),
                    missing ? "; that folder is not there and nothing is written until it is" : "");
    }
    std::fflush(stdout);
}

} // namespace

std::vector<std::string> BuildLogFolderCandidates(const std::string& documents,
                                                  const VariableLookup& variable, char separator) {
    const std::string quorFx = std::string("QuorFX") + separator;
    std::vector<std::string> candidates;
    if (!documents.empty()) {
        candidates.push_back(documents + separator + quorFx);
    }
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        if (auto value = variable(name)) {
            candidates.push_back(*value + separator + "Documents" + separator + quorFx);
        }
    }
    return candidates;
}

const std::vector<std::string>& LogFolderCandidates() {
    LogFolderState& state = State();
    // With no documents folder and none of the variables set the list stays empty, so later calls
    // read the variables again.
    if (state.candidates.empty()) {
        const OutsideWorld& environment = CurrentOutsideWorld();
        if (!state.documents) {
            state.documents = environment.documentsFolder();
        }
        state.candidates = BuildLogFolderCandidates(*state.documents, environment.variable);
    }
    return state.candidates;
}

const PerfLogSwitch& RefreshPerfLogSwitch(double now) {
    LogFolderState& state = State();
    // After a scan at 100 s the next is due at 103 s. A call at 101 s returns the stored switch; a
    // call at 50 s scans at once, because 103 lies beyond 50 + 10.
    if (now < state.nextScan && state.nextScan <= now + kClockJumpGuard) {
        return state.current;
    }
    state.nextScan = now + kScanInterval;
    const OutsideWorld& environment = CurrentOutsideWorld();
    PerfLogSwitch scanned;
    std::string source;
    if (environment.variable("FX_PERF").has_value()) {
        scanned.on = true;
        source = "FX_PERF";
    }
    const std::vector<std::string>& candidates = LogFolderCandidates();
    for (const std::string& candidate : candidates) {
        for (const char* name : kPerfMarkerNames) {
            // The test for an empty folder stops the file queries at the first hit, so the earlier
            // candidate and the earlier name win. A marker also replaces "FX_PERF" as the source,
            // since it decides the folder.
            if (scanned.folder.empty() && environment.exists(candidate + name)) {
                scanned.on = true;
                scanned.folder = candidate;
                source = candidate + name;
            }
        }
        if (!scanned.folder.empty()) {
            break;
        }
    }
    // Reached only with "FX_PERF" set and no marker found, as each candidate is a non-empty text.
    if (scanned.on && scanned.folder.empty() && !candidates.empty()) {
        scanned.folder = candidates.front();
    }
    // Compared with the previous scan, so a steady switch prints nothing. A new source that leads
    // to the same folder is not reported either.
    if (scanned.on != state.current.on || scanned.folder != state.current.folder) {
        ReportSwitch(scanned, source, environment);
    }
    state.current = std::move(scanned);
    return state.current;
}

void ResetPerfLogState() {
    State() = LogFolderState{};
}
