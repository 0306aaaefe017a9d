#pragma once

#include <string>

// Shader compile and link errors: one flushed line on standard output (and the debugger
// output where the platform has one). The host's log callback is never used for them.
void ReportShaderError(const std::string& message);
