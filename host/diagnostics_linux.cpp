#include "host/diagnostics.h"

#include <cstdio>

void ReportShaderError(const std::string& message) {
    // Linux has no debugger output channel; standard output is the one the hosts keep.
    std::string line = message;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}
