#include "effect/tuio_switch.h"

#include "framework/perf/log_folder.h"
#include "framework/perf/perf_environment.h"

#include <cstdio>
#include <optional>

namespace {

constexpr double kLookInterval = 3.0;
constexpr double kClockWentBack = 10.0;

struct TuioState {
    TuioSwitch current;
    std::optional<std::string> setting; // the text read at the last look; none when unset
    std::string reportedProblem;        // the setting last reported as bad
    double nextLook = 0.0;
    bool looked = false;
};

TuioState& State() {
    static TuioState state;
    return state;
}

// The setting and where it came from, or nothing when the user has not asked.
std::optional<std::string> FindSetting(const PerfEnvironment& world, std::string& source) {
    if (std::optional<std::string> variable = world.variable("QV_TUIO")) {
        source = "QV_TUIO";
        return variable;
    }
    for (const std::string& folder : LogFolderCandidates()) {
        const std::string path = folder + "tuio.txt";
        if (!world.exists(path)) {
            continue;
        }
        source = path;
        return world.firstLine(path).value_or("");
    }
    return std::nullopt;
}

void Look(TuioState& state, const PerfEnvironment& world) {
    std::string source;
    const std::optional<std::string> setting = FindSetting(world, source);
    if (setting == state.setting) {
        return;
    }
    state.setting = setting;
    state.current = TuioSwitch{};
    if (!setting) {
        return;
    }
    TuioTargetReading reading = ReadTuioTarget(*setting);
    if (!reading.target) {
        const std::string problem = source + " '" + *setting + "': " + reading.problem;
        if (problem != state.reportedProblem) {
            std::printf("Quor Vantile: the tracks output stays off: %s\n", problem.c_str());
            std::fflush(stdout);
            state.reportedProblem = problem;
        }
        return;
    }
    state.reportedProblem.clear();
    state.current.on = true;
    state.current.target = *reading.target;
}

} // namespace

const TuioSwitch& RefreshTuioSwitch(double now) {
    TuioState& state = State();
    if (!state.looked || now >= state.nextLook || state.nextLook - now > kClockWentBack) {
        state.looked = true;
        state.nextLook = now + kLookInterval;
        Look(state, CurrentPerfEnvironment());
    }
    return state.current;
}

void ResetTuioState() {
    State() = TuioState{};
}
