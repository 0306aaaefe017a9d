#pragma once

#include "host/quickstart_plugin.h"

namespace ffglqs {

// A plugin of the effect type: exactly one video input.
class Effect : public Plugin {
  protected:
    Effect() {
        SetMinInputs(1);
        SetMaxInputs(1);
    }
};

} // namespace ffglqs
