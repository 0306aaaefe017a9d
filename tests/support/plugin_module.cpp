#include "tests/support/plugin_module.h"

#ifndef QV_MODULE_PATH
#define QV_MODULE_PATH "QuorVantile.so"
#endif

const hostkit::EffectModule& PluginModule() {
    return hostkit::KeptModule(QV_MODULE_PATH);
}
