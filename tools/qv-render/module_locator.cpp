/*
 * Takes the path from the environment variable if it is set and not empty, then a module beside
 * the executable, else a path two folders up that is returned without a check.
 */
#include "tools/qv-render/module_locator.h"

#include <cstdlib>
#include <limits.h>
#include <unistd.h>

namespace qvrender {
namespace {

std::string ExecutableFolder() {
    char path[PATH_MAX] = {};
    // readlink writes no terminator, so the length it returns bounds the string below.
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) {
        return ".";
    }
    std::string executable(path, static_cast<size_t>(length));
    const auto slash = executable.find_last_of('/');
    return slash == std::string::npos ? "." : executable.substr(0, slash);
}

} // namespace

std::string DefaultModulePath() {
    if (const char* fromEnvironment = std::getenv(kModuleVariable);
        fromEnvironment != nullptr && *fromEnvironment != '\0') {
        return fromEnvironment;
    }
    const std::string folder = ExecutableFolder();
    const std::string beside = folder + "/QuorVantile.so";
    if (access(beside.c_str(), F_OK) == 0) {
        return beside;
    }
    return folder + "/../../QuorVantile.so";
}

} // namespace qvrender
