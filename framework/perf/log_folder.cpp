#include "framework/perf/log_folder.h"

#include <utility>

namespace {

constexpr double kScanInterval = 3.0;
// A schedule further ahead than this was made by a clock that has since gone back.
constexpr double kClockJumpGuard = 10.0;

struct LogFolderState {
    PerfLogSwitch current;
    double nextScan = 0.0;
    std::optional<std::string> documents; // looked up once
    std::vector<std::string> candidates;
};

LogFolderState& State() {
    static LogFolderState state;
    return state;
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
    if (state.candidates.empty()) {
        const PerfEnvironment& environment = CurrentPerfEnvironment();
        if (!state.documents) {
            state.documents = environment.documentsFolder();
        }
        state.candidates = BuildLogFolderCandidates(*state.documents, environment.variable);
    }
    return state.candidates;
}

const PerfLogSwitch& RefreshPerfLogSwitch(double now) {
    LogFolderState& state = State();
    if (now < state.nextScan && state.nextScan <= now + kClockJumpGuard) {
        return state.current;
    }
    state.nextScan = now + kScanInterval;
    const PerfEnvironment& environment = CurrentPerfEnvironment();
    PerfLogSwitch scanned;
    scanned.on = environment.variable("FX_PERF").has_value();
    const std::vector<std::string>& candidates = LogFolderCandidates();
    for (const std::string& candidate : candidates) {
        if (environment.exists(candidate + "perf_on")) {
            scanned.on = true;
            scanned.folder = candidate;
            break;
        }
    }
    if (scanned.on && scanned.folder.empty() && !candidates.empty()) {
        scanned.folder = candidates.front();
    }
    state.current = std::move(scanned);
    return state.current;
}

void ResetPerfLogState() {
    State() = LogFolderState{};
}
