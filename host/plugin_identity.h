#pragma once

// Who this plugin is to a host: the information records, the capabilities and the factory
// that builds one instance of the effect.

#include "host/ffgl_abi.h"
#include "host/plugin_instance.h"

#include <memory>

const ffgl::PluginInfo& GetPluginInfo();
const ffgl::PluginExtendedInfo& GetPluginExtendedInfo();
// The answer to a capability query (code 10).
uint32_t GetPluginCapability(uint32_t capability);
// Builds one instance of the effect; touches no GL.
std::unique_ptr<CFFGLPlugin> CreatePluginInstance();
