/*
 * Keeps lists of NAME=VALUE assignments in numbered text files, one folder per effect. Store
 * writes a header line and one --set line per assignment to a temporary file, then renames it over
 * the slot; Load reads such a file back, skipping comments and undoing the prefix and quotes. The
 * object holds just the folder and the effect's name, so each call goes to disk afresh and sees
 * edits made by hand.
 */
#include "tools/qv-render/preset_slots.h"

#include "tools/qv-render/render_error.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qvrender {
namespace {

constexpr const char* kHeader = "# qv-render preset slot";
constexpr const char* kSetPrefix = "--set ";

// Also strips '\r', so a slot saved with Windows line endings loads the same.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A folder name from an effect's name: letters, digits, '-' and '_' only.
std::string FolderName(const std::string& effectName) {
    // "Blob Source" becomes "Blob_Source". Slashes and dots are replaced too, so the name stays a
    // single folder level.
    std::string name;
    for (char c : effectName) {
        const bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
        name += plain ? c : '_';
    }
    return name.empty() ? "effect" : name;
}

// Quotes inside the assignment are not escaped. Unquoted removes just the outermost matching pair,
// so the inner ones come back unchanged through Load.
std::string Quoted(const std::string& assignment) {
    return assignment.find_first_of(" \t\"'") == std::string::npos ? assignment
                                                                   : "\"" + assignment + "\"";
}

std::string Unquoted(const std::string& text) {
    if (text.size() >= 2 && (text.front() == '"' || text.front() == '\'') &&
        text.back() == text.front()) {
        return text.substr(1, text.size() - 2);
    }
    return text;
}

} // namespace

std::string DefaultSlotFolder(const std::string& effectName) {
    std::string base;
    // A variable that is set but empty counts as unset, otherwise the path would start at the root
    // folder.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != 0) {
        base = config;
    } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != 0) {
        base = std::string(home) + "/.config";
    } else {
        throw RenderError("nowhere to keep preset slots: set HOME or XDG_CONFIG_HOME, or name a "
                          "folder with --slots DIR");
    }
    return base + "/qv-render/slots/" + FolderName(effectName);
}

PresetSlots::PresetSlots(std::string folder_, std::string effectName_)
    : folder(std::move(folder_)), effectName(std::move(effectName_)) {}

std::string PresetSlots::PathOf(int slot) const {
    return folder + "/slot-" + std::to_string(slot) + ".txt";
}

// No value means that the slot has no file; a file holding nothing but comments gives an empty
// list instead, so callers can tell the two apart.
std::optional<std::vector<std::string>> PresetSlots::Load(int slot) const {
    const std::string path = PathOf(slot);
    std::ifstream file(path);
    if (!file) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw RenderError("cannot read the preset slot " + path + ": " + std::strerror(errno));
    }
    std::vector<std::string> assignments;
    std::string line;
    while (std::getline(file, line)) {
        std::string text = Trimmed(line);
        if (text.empty() || text[0] == '#') {
            continue;
        }
        // The prefix is optional, so a bare NAME=VALUE line added by hand loads as well.
        if (text.rfind(kSetPrefix, 0) == 0) {
            text = Trimmed(text.substr(std::strlen(kSetPrefix)));
        }
        assignments.push_back(Unquoted(text));
    }
    return assignments;
}

void PresetSlots::Store(int slot, const std::vector<std::string>& assignments) const {
    const std::string path = PathOf(slot);
    std::error_code failure;
    std::filesystem::create_directories(folder, failure);
    if (failure) {
        throw RenderError("cannot make the folder of the preset slots " + folder + ": " +
                          failure.message());
    }
    // Checked before the temporary file is made, so a refusal leaves none behind. An empty file
    // lacks the header and is refused too.
    if (std::ifstream existing(path); existing) {
        std::string first;
        std::getline(existing, first);
        if (first.rfind(kHeader, 0) != 0) {
            throw RenderError(path + " is there and is not a preset slot qv-render wrote; it is "
                                     "left as it is");
        }
    }
    // Under a temporary name first: a slot is replaced whole or not at all.
    const std::string temporary = folder + "/.slot-" + std::to_string(slot) + ".txt." +
                                  std::to_string(static_cast<long>(getpid()));
    {
        std::ofstream file(temporary, std::ios::trunc);
        file << kHeader << ' ' << slot << " for " << effectName << '\n';
        for (const std::string& assignment : assignments) {
            file << kSetPrefix << Quoted(assignment) << '\n';
        }
        // Pushes buffered text out first, so that a full disk shows in the stream state tested
        // next.
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            throw RenderError("cannot write the preset slot " + path);
        }
    }
    // The block above has closed the stream, so the file is complete when it takes the slot's
    // name. Both names are in the same folder, which lets rename replace the old file in one step.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        // Copied before std::remove, which may change errno.
        const std::string reason = std::strerror(errno);
        std::remove(temporary.c_str());
        throw RenderError("cannot write the preset slot " + path + ": " + reason);
    }
}

} // namespace qvrender
