#pragma once

// What the performance log (and the tracks output, which shares its switch files' folders)
// needs from the world outside the plugin: a steady clock, the environment, the user's
// documents folder, three file operations and the local time. The process holds one; tests
// swap in their own to drive them without waiting, without touching the user's files and
// while counting how often they reach the file system.

#include <functional>
#include <optional>
#include <string>

// An environment variable's value; nothing when it does not exist.
using VariableLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct OutsideWorld {
    // Steady (monotonic) clock, seconds.
    std::function<double()> now;
    VariableLookup variable;
    // The user's documents folder without a trailing "/", or empty when there is none.
    std::function<std::string()> documentsFolder;
    // A status query on the path succeeds (any kind of file).
    std::function<bool(const std::string& path)> exists;
    // Opens the file for appending, writes the text as it is and closes it; false when any
    // of that failed. Never creates a folder.
    std::function<bool(const std::string& path, const std::string& text)> appendText;
    // Local wall-clock time as "%Y-%m-%d %H:%M:%S".
    std::function<std::string()> localTime;
    // The file's first line without its line ending (empty for an empty file); nothing when
    // it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> firstLine;
};

// The real thing: std::chrono::steady_clock, getenv, the platform's documents folder, and the
// platform's status query, append-mode and read-mode opening and local time (system_files.h).
OutsideWorld SystemOutsideWorld();

// The world the performance log and the tracks output reach: the system's unless replaced.
const OutsideWorld& CurrentOutsideWorld();
// Replaces it (tests) and returns the one it replaced.
OutsideWorld ReplaceOutsideWorld(OutsideWorld world);
