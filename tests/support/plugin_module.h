#pragma once

// The plugin as a host sees it: the module loaded with dlopen and called through plugMain.

#include "host/ffgl_abi.h"

#include <cstring>
#include <string>

class PluginModule {
  public:
    using PlugMain = ffgl::Mixed (*)(uint32_t, ffgl::Mixed, void*);

    // Loads the module once per process (hosts keep it loaded).
    static PluginModule& Get();

    ffgl::Mixed Call(uint32_t code, void* input = nullptr, void* instance = nullptr) const;
    ffgl::Mixed CallValue(uint32_t code, uint32_t value, void* instance = nullptr) const;
    uint32_t CallResult(uint32_t code, void* input = nullptr, void* instance = nullptr) const {
        return Call(code, input, instance).UIntValue;
    }

    void* Symbol(const char* name) const;

  private:
    PluginModule();
    void* handle = nullptr;
    PlugMain plugMain = nullptr;
};

inline float FloatFromBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

inline uint32_t BitsFromFloat(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}
