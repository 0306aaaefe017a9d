#include "host/diagnostics.h"

#include <cstdio>
#include <windows.h>

void ReportShaderError(const std::string& message) {
    // A debugger (or DebugView) shows the message as the host's console may not; the line
    // feed goes separately, as a debugger prints each call as it comes.
    OutputDebugStringA(message.c_str());
    OutputDebugStringA("\n");
    std::string line = message;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.pop_back();
    }
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
}
