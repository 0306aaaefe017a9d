#include "framework/perf/log_folder.h"

#include <fstream>
#include <sstream>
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

std::string ReadFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The value of XDG_DOCUMENTS_DIR in the text of a user-dirs file, expanded against home;
// nothing when the file does not set a usable one. The last setting wins, as when a shell
// sources the file.
std::optional<std::string> ParseXdgDocumentsDir(const std::string& userDirsText,
                                                const std::string& home) {
    static const std::string key = "XDG_DOCUMENTS_DIR=";
    std::optional<std::string> found;
    std::istringstream lines(userDirsText);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
            value.pop_back();
        }
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) {
                continue;
            }
            found = home + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            found = value;
        }
    }
    return found;
}

} // namespace

std::string XdgDocumentsFolder(const VariableLookup& variable) {
    const std::string home = variable("HOME").value_or("");
    const std::string configHome = variable("XDG_CONFIG_HOME").value_or("");
    std::string configFolder;
    if (!configHome.empty() && configHome.front() == '/') {
        configFolder = configHome;
    } else if (!home.empty()) {
        configFolder = home + "/.config";
    }
    if (!configFolder.empty()) {
        if (auto documents =
                ParseXdgDocumentsDir(ReadFile(configFolder + "/user-dirs.dirs"), home)) {
            return *documents;
        }
    }
    return home.empty() ? std::string() : home + "/Documents";
}

std::vector<std::string> BuildLogFolderCandidates(const std::string& documents,
                                                  const VariableLookup& variable) {
    std::vector<std::string> candidates;
    if (!documents.empty()) {
        candidates.push_back(documents + "/QuorFX/");
    }
    for (const char* name : {"OneDrive", "USERPROFILE", "PUBLIC"}) {
        if (auto value = variable(name)) {
            candidates.push_back(*value + "/Documents/QuorFX/");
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
