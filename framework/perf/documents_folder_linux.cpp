/*
 * Finds the user's documents folder by the XDG rules. The variable lookup is passed in, with
 * SystemVariable as the real one, and it chooses the config folder whose user-dirs.dirs is read
 * and parsed. If that gives no usable path, Documents under HOME is the fallback. The result is
 * only a path: nothing here checks that the folder exists.
 */
#include "framework/perf/documents_folder.h"

#include "framework/perf/system_files.h"

#include <fstream>
#include <sstream>

namespace {

// A file that cannot be opened gives an empty string, which the parser treats like a file without
// the setting.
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
        // Matching from the first character that is not blank skips commented lines, whose # comes
        // before the key.
        if (start == std::string::npos || line.compare(start, key.size(), key) != 0) {
            continue;
        }
        std::string value = line.substr(start + key.size());
        // getline removes only the line feed, so a carriage return would otherwise stay behind the
        // closing quote and keep the quotes from being stripped.
        while (!value.empty() && (value.back() == '\r' || value.back() == ' ')) {
            value.pop_back();
        }
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        // The name must end after $HOME: with a home of /home/user, $HOME/Docs becomes
        // /home/user/Docs, while $HOMES/Docs is ignored.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/')) {
            if (home.empty()) {
                continue;
            }
            found = home + value.substr(5);
        } else if (!value.empty() && value.front() == '/') {
            // An empty or relative value reaches neither branch and leaves an earlier usable
            // setting in place.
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
    // A relative XDG_CONFIG_HOME counts as unset, and the folder under HOME is used instead.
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

std::string SystemDocumentsFolder() {
    return XdgDocumentsFolder(SystemVariable);
}
