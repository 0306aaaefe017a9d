/*
 * Connects the log's outside needs to the C and C++ libraries and to the platform helpers.
 * SystemOutsideWorld bundles the functions here into one table, and a single process-wide instance
 * of it is read through CurrentOutsideWorld and swapped by ReplaceOutsideWorld. Failures come back
 * as false, an empty text or no value.
 */
#include "framework/perf/outside_world.h"

#include "framework/perf/documents_folder.h"
#include "framework/perf/system_files.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace {

double SteadySeconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) /
           1e9;
}

bool AppendText(const std::string& path, const std::string& text) {
    // Binary mode: lines end in a bare line feed on every platform.
    std::FILE* file = OpenFile(path, "ab");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The close comes first in the test so that it runs even after a short write; it also flushes
    // the buffer, so a full disk may only show here.
    return std::fclose(file) == 0 && written;
}

std::string LocalTimeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (ToLocalTime(now, local)) {
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    }
    return text;
}

std::optional<std::string> FirstLine(const std::string& path) {
    std::FILE* file = OpenFile(path, "rb");
    if (file == nullptr) {
        return std::nullopt;
    }
    // A switch file holds one short line; a longer first line is cut, not read to its end.
    char line[256] = "";
    // An empty file makes fgets return null with the end-of-file flag set, which counts as an
    // empty line; a read error does not set that flag and yields no value.
    const bool read = std::fgets(line, sizeof line, file) != nullptr || std::feof(file);
    std::fclose(file);
    if (!read) {
        return std::nullopt;
    }
    std::string text(line);
    // Binary mode keeps a carriage return, so "abc\r\n" needs two removals to become "abc".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

OutsideWorld& Current() {
    // Built on first use, so it is ready even for callers that run during static initialisation.
    static OutsideWorld environment = SystemOutsideWorld();
    return environment;
}

} // namespace

std::optional<std::string> SystemVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) {
        return std::nullopt;
    }
    return std::string(value);
}

OutsideWorld SystemOutsideWorld() {
    // The order must match the members of OutsideWorld. The variable and firstLine members have
    // the same type, so swapping those two would still compile.
    return {SteadySeconds, SystemVariable, SystemDocumentsFolder, PathExists, AppendText,
            LocalTimeText, FirstLine};
}

const OutsideWorld& CurrentOutsideWorld() {
    return Current();
}

OutsideWorld ReplaceOutsideWorld(OutsideWorld world) {
    return std::exchange(Current(), std::move(world));
}
