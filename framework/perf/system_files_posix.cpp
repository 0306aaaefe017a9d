/*
 * Implements the file and time helpers with POSIX calls, passing path bytes on unchanged.
 */
#include "framework/perf/system_files.h"

#include <sys/stat.h>

bool PathExists(const std::string& path) {
    struct stat status;
    return stat(path.c_str(), &status) == 0;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

bool ToLocalTime(std::time_t time, std::tm& local) {
    // Fills the caller's structure instead of a shared static buffer.
    return localtime_r(&time, &local) != nullptr;
}
