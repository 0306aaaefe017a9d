/*
 * Loads shared modules through dlopen, looks up their symbols and closes them.
 */
#include "hostkit/module_library.h"

#include <dlfcn.h>

namespace hostkit {

void* OpenModuleLibrary(const std::string& path, std::string& whyNot) {
    // RTLD_NOW makes a module with unresolved functions fail here, not at its first call.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* reason = dlerror();
        whyNot = reason != nullptr ? reason : "unknown reason";
    }
    return library;
}

void* ModuleSymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void CloseModuleLibrary(void* library) {
    dlclose(library);
}

} // namespace hostkit
