/*
 * Loads the plugin module on the first call, passes it once to InterceptModuleGlCalls, and returns
 * the same reference from then on.
 */
#include "tests/support/plugin_module.h"

#include "tests/support/gl_object_counter.h"

#ifndef QV_MODULE_PATH
#define QV_MODULE_PATH "QuorVantile.so"
#endif

const hostkit::EffectModule& PluginModule() {
    static const hostkit::EffectModule& module = []() -> const hostkit::EffectModule& {
        const hostkit::EffectModule& loaded = hostkit::KeptModule(QV_MODULE_PATH);
        InterceptModuleGlCalls(loaded);
        return loaded;
    }();
    return module;
}
