#pragma once

// The effect this module builds for each instance a host asks for. The host layer knows it
// only through this function, which is defined beside the effect (effect/plugin_factory.cpp).

#include "host/plugin_instance.h"

#include <memory>

// Builds one instance of the effect; touches no GL.
std::unique_ptr<CFFGLPlugin> CreatePluginInstance();
