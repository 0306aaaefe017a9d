#pragma once

// Who this plugin is to a host: the information records and the capabilities.

#include "host/ffgl_abi.h"

#include <cstdint>

const ffgl::PluginInfo& GetPluginInfo();
const ffgl::PluginExtendedInfo& GetPluginExtendedInfo();
// The answer to a capability query (code 10).
uint32_t GetPluginCapability(uint32_t capability);
