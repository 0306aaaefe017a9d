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
        for (const char* name : kTuioFileNames) {
            const std::string path = folder + name;
            if (world.exists(path)) {
                source = path;
                return world.firstLine(path).value_or("");
            }
        }
    }
    return std::nullopt;
}

// Reads the setting into the switch; a bad one is reported once and leaves it off.
void Apply(TuioState& state, const std::optional<std::string>& setting, const std::string& source) {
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

// One line when the output turns on, moves or turns off: the user switched it and wants to
// know that it took, and where the tracks go.
void ReportSwitch(const TuioSwitch& before, const TuioSwitch& now, const std::string& source) {
    if (now.on && (!before.on || now.target.text != before.target.text)) {
        std::printf("Quor Vantile: tracks out on (%s): TUIO to %s\n", source.c_str(),
                    now.target.text.c_str());
    } else if (!now.on && before.on) {
        std::printf("Quor Vantile: tracks out off\n");
    } else {
        return;
    }
    std::fflush(stdout);
}

void Look(TuioState& state, const PerfEnvironment& world) {
    std::string source;
    const std::optional<std::string> setting = FindSetting(world, source);
    if (setting == state.setting) {
        return;
    }
    const TuioSwitch before = state.current;
    state.setting = setting;
    state.current = TuioSwitch{};
    Apply(state, setting, source);
    ReportSwitch(before, state.current, source);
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
