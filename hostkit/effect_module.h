#pragma once

// An FFGL 2.x effect module loaded as a shared library and driven only through its exported
// plugMain (and SetLogCallback when it has one), as a host drives it. Construction loads the
// module, checks that it is a 2.x effect and initialises it (codes 0 and 34); destruction
// deinitialises it (code 2) and unloads it, so every instance must be gone first.

#include "host/ffgl_abi.h"

#include <cstdint>
#include <string>

namespace hostkit {

struct PluginIdentity {
    std::string name;
    std::string uniqueId;
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    uint32_t type = 0;
};

class EffectModule {
  public:
    // `log` receives what the effect logs; by default it goes to standard error.
    explicit EffectModule(const std::string& path, ffgl::LogCallback log = nullptr); // throws
    ~EffectModule();
    EffectModule(const EffectModule&) = delete;
    EffectModule& operator=(const EffectModule&) = delete;

    const std::string& Path() const { return path; }
    const PluginIdentity& Identity() const { return identity; }

    // plugMain with a pointer, or with a 32-bit value, as the input.
    ffgl::Mixed Call(uint32_t code, const void* input = nullptr, void* instance = nullptr) const;
    ffgl::Mixed CallWithValue(uint32_t code, uint32_t value, void* instance = nullptr) const;
    // Any other symbol the module exports, or null.
    void* Symbol(const char* name) const;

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

// The module at `path`, loaded on first use and kept loaded until the process ends, as hosts
// keep their modules: for tests and benchmarks that share one module across many cases.
// Throws HostError like the constructor.
const EffectModule& KeptModule(const std::string& path);

// True for a numeric answer that means failure; the high half of the register is garbage.
inline bool Failed(ffgl::Mixed result) {
    return result.UIntValue == ffgl::kFail;
}
// True for a pointer answer that means failure: NULL, or FF_FAIL widened to a pointer.
inline bool FailedPointer(ffgl::Mixed result) {
    return result.PointerValue == nullptr ||
           reinterpret_cast<uintptr_t>(result.PointerValue) == ffgl::kFail;
}

} // namespace hostkit
