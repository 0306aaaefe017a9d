#include "effect/tuio_switch.h"

#include "framework/perf/log_folder.h"
#include "framework/perf/outside_world.h"

#include <algorithm>
#include <cstdio>
#include <optional>

namespace {

constexpr double kLookInterval = 3.0;
constexpr double kClockWentBack = 10.0;

struct TuioState {
    TuioSwitch current;
    std::optional<std::string> setting; // the text read at the last look; none when unset
    std::string reportedProblem;        // the source and problems last reported
    double nextLook = 0.0;
    bool looked = false;
};

TuioState& State() {
    static TuioState state;
    return state;
}

// The setting and where it came from, or nothing when the user has not asked.
std::optional<std::string> FindSetting(const OutsideWorld& world, std::string& source) {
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

// The setting's targets, split at commas and trimmed; empty pieces (a trailing comma) are
// ignored.
std::vector<std::string> TargetSettings(const std::string& setting) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start <= setting.size()) {
        const size_t comma = std::min(setting.find(',', start), setting.size());
        const std::string piece = setting.substr(start, comma - start);
        const size_t first = piece.find_first_not_of(" \t\r\n");
        if (first != std::string::npos) {
            pieces.push_back(piece.substr(first, piece.find_last_not_of(" \t\r\n") - first + 1));
        }
        start = comma + 1;
    }
    return pieces;
}

// Reads the setting into the switch: each good target goes in once; bad ones are reported
// (once while the setting stays) and left out.
void Apply(TuioState& state, const std::optional<std::string>& setting, const std::string& source) {
    if (!setting) {
        return;
    }
    std::vector<std::string> pieces = TargetSettings(*setting);
    if (pieces.empty()) {
        pieces.push_back(*setting); // read as one, so that the problem is said
    }
    std::string problems;
    for (const std::string& piece : pieces) {
        TuioTargetReading reading = ReadTuioTarget(piece);
        if (!reading.target) {
            const std::string named = pieces.size() == 1 ? *setting : piece;
            problems += (problems.empty() ? "" : "; ") + ("'" + named + "': " + reading.problem);
            continue;
        }
        const bool named = std::any_of(
            state.current.targets.begin(), state.current.targets.end(),
            [&](const TuioTarget& target) { return target.text == reading.target->text; });
        if (!named) {
            state.current.targets.push_back(*reading.target);
        }
    }
    state.current.on = !state.current.targets.empty();
    if (problems.empty()) {
        state.reportedProblem.clear();
    } else if (source + problems != state.reportedProblem) {
        std::printf("Quor Vantile: %s: %s %s\n",
                    state.current.on ? "the tracks output leaves out"
                                     : "the tracks output stays off",
                    source.c_str(), problems.c_str());
        std::fflush(stdout);
        state.reportedProblem = source + problems;
    }
}

// One line when the output turns on, moves or turns off: the user switched it and wants to
// know that it took, and where the tracks go.
void ReportSwitch(const TuioSwitch& before, const TuioSwitch& now, const std::string& source) {
    if (now.on && (!before.on || now.TargetsText() != before.TargetsText())) {
        std::printf("Quor Vantile: tracks out on (%s): TUIO to %s\n", source.c_str(),
                    now.TargetsText().c_str());
    } else if (!now.on && before.on) {
        std::printf("Quor Vantile: tracks out off\n");
    } else {
        return;
    }
    std::fflush(stdout);
}

void Look(TuioState& state, const OutsideWorld& world) {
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

std::string TuioSwitch::TargetsText() const {
    std::string text;
    for (const TuioTarget& target : targets) {
        text += (text.empty() ? "" : ", ") + target.text;
    }
    return text;
}

const TuioSwitch& RefreshTuioSwitch(double now) {
    TuioState& state = State();
    if (!state.looked || now >= state.nextLook || state.nextLook - now > kClockWentBack) {
        state.looked = true;
        state.nextLook = now + kLookInterval;
        Look(state, CurrentOutsideWorld());
    }
    return state.current;
}

void ResetTuioState() {
    State() = TuioState{};
}
