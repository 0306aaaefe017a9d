#pragma once

// The platform's loader of shared modules: dlopen on Linux, LoadLibraryW on Windows (with
// the path read as UTF-8).

#include <string>

namespace hostkit {

// The loaded library, or null with the reason in `whyNot`.
void* OpenModuleLibrary(const std::string& path, std::string& whyNot);
// An exported symbol, or null.
void* ModuleSymbol(void* library, const char* name);
void CloseModuleLibrary(void* library);

} // namespace hostkit
