/*
 * Each call builds a new Velm_Vantile that the caller owns.
 */
#include "host/plugin_factory.h"

#include "effect/velm_vantile.h"

std::unique_ptr<CFFGLPlugin> CreatePluginInstance() {
    return std::make_unique<Velm_Vantile>();
}
