#pragma once

// The plugin as a host sees it: the module built next to the tests, loaded once per process
// with the host kit (hosts keep a module loaded) and called through plugMain.

#include "hostkit/effect_module.h"

const hostkit::EffectModule& PluginModule();
