#include "tests/support/plugin_module.h"

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>

#ifndef QV_MODULE_PATH
#define QV_MODULE_PATH "QuorVantile.so"
#endif

PluginModule& PluginModule::Get() {
    static PluginModule module;
    return module;
}

PluginModule::PluginModule() {
    handle = dlopen(QV_MODULE_PATH, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "cannot load %s: %s\n", QV_MODULE_PATH, dlerror());
        std::abort();
    }
    plugMain = reinterpret_cast<PlugMain>(dlsym(handle, "plugMain"));
    if (plugMain == nullptr) {
        std::fprintf(stderr, "%s exports no plugMain\n", QV_MODULE_PATH);
        std::abort();
    }
}

ffgl::Mixed PluginModule::Call(uint32_t code, void* input, void* instance) const {
    ffgl::Mixed argument;
    argument.PointerValue = input;
    return plugMain(code, argument, instance);
}

ffgl::Mixed PluginModule::CallValue(uint32_t code, uint32_t value, void* instance) const {
    ffgl::Mixed argument;
    argument.PointerValue = nullptr;
    argument.UIntValue = value;
    return plugMain(code, argument, instance);
}

void* PluginModule::Symbol(const char* name) const {
    return dlsym(handle, name);
}
