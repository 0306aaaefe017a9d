#pragma once

// An FFGL 2.x effect module loaded with dlopen and driven only through its exported
// plugMain (and SetLogCallback when it has one). Construction loads the module, checks that
// it is a 2.x effect and initialises it (codes 0 and 34); destruction deinitialises it
// (code 2) and unloads it, so every instance must be gone first.

#include "host/ffgl_abi.h"

#include <cstdint>
#include <string>

namespace qvrender {

struct PluginIdentity {
    std::string name;
    std::string uniqueId;
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    uint32_t type = 0;
};

class EffectModule {
  public:
    explicit EffectModule(const std::string& path); // throws RenderError
    ~EffectModule();
    EffectModule(const EffectModule&) = delete;
    EffectModule& operator=(const EffectModule&) = delete;

    const std::string& Path() const { return path; }
    const PluginIdentity& Identity() const { return identity; }

    ffgl::Mixed Call(uint32_t code, void* input, void* instance = nullptr) const;
    ffgl::Mixed CallWithValue(uint32_t code, uint32_t value, void* instance = nullptr) const;

  private:
    using PlugMain = ffgl::Mixed (*)(uint32_t, ffgl::Mixed, void*);

    void ReadIdentity();
    void Unload();

    std::string path;
    void* library = nullptr;
    PlugMain plugMain = nullptr;
    bool initialised = false;
    PluginIdentity identity;
};

// True for a numeric answer that means failure; the high half of the register is garbage.
inline bool Failed(ffgl::Mixed result) {
    return result.UIntValue == ffgl::kFail;
}
// True for a pointer answer that means failure: NULL, or FF_FAIL widened to a pointer.
inline bool FailedPointer(ffgl::Mixed result) {
    return result.PointerValue == nullptr ||
           reinterpret_cast<uintptr_t>(result.PointerValue) == ffgl::kFail;
}

} // namespace qvrender
