#pragma once

// A world the performance log can be tested in: a steady clock the test moves, environment
// variables, a documents folder, files that exist, and every append recorded (and written to
// disk only when asked). Installed for its lifetime, with the log's process-wide state reset
// on the way in and on the way out. Every status query and append is recorded with the
// clock's time, so tests can count how often the log reaches the file system.

#include "framework/perf/log_folder.h"
#include "framework/perf/outside_world.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

class FakeOutsideWorld {
  public:
    struct Append {
        double time;
        std::string path;
        std::string text;
        bool written;
    };

    FakeOutsideWorld() {
        ResetPerfLogState();
        previous = ReplaceOutsideWorld(Make());
    }
    ~FakeOutsideWorld() {
        ReplaceOutsideWorld(std::move(previous));
        ResetPerfLogState();
    }
    FakeOutsideWorld(const FakeOutsideWorld&) = delete;
    FakeOutsideWorld& operator=(const FakeOutsideWorld&) = delete;

    double clock = 100.0;
    std::map<std::string, std::string> variables;
    std::string documents;
    std::set<std::string> files;
    // The text of files that can be read; a path must also be in `files` to be found.
    std::map<std::string, std::string> fileText;
    std::string localTime = "2024-05-06 07:08:09";
    // Appends to paths under this folder go to the real file system too, and succeed or
    // fail there; others succeed without touching it, so that a fault cannot litter.
    std::string diskFolder;

    std::vector<double> statusQueryTimes;
    std::vector<Append> appends;
    int documentsLookups = 0;
    int reads = 0;

  private:
    OutsideWorld Make() {
        OutsideWorld environment;
        environment.now = [this] { return clock; };
        environment.variable = [this](const std::string& name) -> std::optional<std::string> {
            auto found = variables.find(name);
            if (found == variables.end()) {
                return std::nullopt;
            }
            return found->second;
        };
        environment.documentsFolder = [this] {
            ++documentsLookups;
            return documents;
        };
        environment.exists = [this](const std::string& path) {
            statusQueryTimes.push_back(clock);
            return files.count(path) > 0;
        };
        environment.appendText = [this](const std::string& path, const std::string& text) {
            const bool onDisk = !diskFolder.empty() && path.rfind(diskFolder + "/", 0) == 0;
            const bool written = !onDisk || SystemOutsideWorld().appendText(path, text);
            appends.push_back({clock, path, text, written});
            return written;
        };
        environment.localTime = [this] { return localTime; };
        environment.firstLine = [this](const std::string& path) -> std::optional<std::string> {
            ++reads;
            auto found = fileText.find(path);
            if (files.count(path) == 0 || found == fileText.end()) {
                return std::nullopt;
            }
            return found->second.substr(0, found->second.find('\n'));
        };
        return environment;
    }

    OutsideWorld previous;
};
