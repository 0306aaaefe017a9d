#pragma once

// qv-render is a command line over the host kit; these are the kit's names it uses, in its
// own namespace.

#include "hostkit/alpha.h"
#include "hostkit/effect_description.h"
#include "hostkit/effect_instance.h"
#include "hostkit/effect_module.h"
#include "hostkit/picture.h"

namespace qvrender {

using hostkit::DescribeEffect;
using hostkit::EffectDescription;
using hostkit::EffectInstance;
using hostkit::EffectModule;
using hostkit::ParameterDescription;
using hostkit::ParameterOption;
using hostkit::Picture;
using hostkit::PluginIdentity;
using hostkit::PremultiplyRow;
using hostkit::UnpremultiplyRow;

} // namespace qvrender
