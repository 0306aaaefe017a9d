/*
 * Loads a plugin library, checks that it is an FFGL 2.x effect and keeps it loaded for the life of
 * the object. The constructor opens the library, finds plugMain, installs the log callback, reads
 * the identity and only then initialises; a failure on the way unloads and throws. Later requests
 * go through plugMain by Call or CallWithValue, which differ in whether the argument travels as a
 * pointer or as a number. KeptModule adds a cache that loads each path once.
 */
#include "hostkit/effect_module.h"

#include "hostkit/host_error.h"
#include "hostkit/module_library.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace hostkit {
namespace {

using SetLogCallbackEntry = void (*)(ffgl::LogCallback);

// Effects log through a plain function pointer with no context: one process-wide sink.
void PrintEffectLog(const char* message) {
    if (message != nullptr) {
        std::fprintf(stderr, "effect says: %s\n", message);
    }
}

std::string FixedText(const char* text, size_t capacity) {
    // A name that fills its whole field has no terminating NUL, so the search for one stops at the
    // capacity.
    return std::string(text, strnlen(text, capacity));
}

const char* TypeName(uint32_t type) {
    switch (type) {
    case 1:
        return "a source";
    case 2:
        return "a mixer";
    default:
        return "of an unknown type";
    }
}

} // namespace

EffectModule::EffectModule(const std::string& modulePath, ffgl::LogCallback log)
    : path(modulePath) {
    std::string whyNot;
    library = OpenModuleLibrary(path, whyNot);
    if (library == nullptr) {
        throw HostError("cannot load the effect module " + path + ": " + whyNot);
    }
    // The destructor does not run when a constructor throws, so the catch block has to close the
    // library itself.
    try {
        plugMain = reinterpret_cast<PlugMain>(ModuleSymbol(library, "plugMain"));
        if (plugMain == nullptr) {
            throw HostError(path + " is not an FFGL plugin: it exports no plugMain");
        }
        // This export is optional. The callback is installed before the first plugMain call, so
        // that messages from that call can reach it.
        if (auto setLog =
                reinterpret_cast<SetLogCallbackEntry>(ModuleSymbol(library, "SetLogCallback"))) {
            setLog(log != nullptr ? log : &PrintEffectLog);
        }
        // Checking the identity first means a module of the wrong version or type is rejected
        // before it is initialised, leaving nothing to deinitialise.
        ReadIdentity();
        if (Failed(Call(ffgl::kInitialiseV2, nullptr))) {
            throw HostError("the effect module " + path + " failed to initialise (code 34)");
        }
        initialised = true;
    } catch (...) {
        Unload();
        throw;
    }
}

EffectModule::~EffectModule() {
    if (initialised) {
        // This has to come before Unload, since plugMain points into the library's code.
        Call(ffgl::kDeinitialise, nullptr);
    }
    Unload();
}

void EffectModule::Unload() {
    if (library != nullptr) {
        CloseModuleLibrary(library);
        library = nullptr;
    }
}

void EffectModule::ReadIdentity() {
    const ffgl::Mixed answer = Call(ffgl::kGetInfo, nullptr);
    if (FailedPointer(answer)) {
        throw HostError(path + " is not an FFGL plugin: it returns no plugin information");
    }
    // The record is the plugin's own; its fields are copied into identity, which stays readable
    // without going back to it.
    const auto* info = static_cast<const ffgl::PluginInfo*>(answer.PointerValue);
    identity.apiMajor = info->APIMajorVersion;
    identity.apiMinor = info->APIMinorVersion;
    identity.uniqueId = FixedText(info->PluginUniqueID, sizeof info->PluginUniqueID);
    identity.name = FixedText(info->PluginName, sizeof info->PluginName);
    identity.type = info->PluginType;
    if (identity.apiMajor < 2) {
        throw HostError(path + " is an FFGL " + std::to_string(identity.apiMajor) + "." +
                        std::to_string(identity.apiMinor) + " plugin, not FFGL 2.x");
    }
    if (identity.type != ffgl::kPluginTypeEffect) {
        throw HostError(path + " (" + identity.name + ") is " + TypeName(identity.type) +
                        ", not an effect");
    }
}

ffgl::Mixed EffectModule::Call(uint32_t code, const void* input, void* instance) const {
    return plugMain(code, ffgl::PointerMixed(input), instance);
}

ffgl::Mixed EffectModule::CallWithValue(uint32_t code, uint32_t value, void* instance) const {
    return plugMain(code, ffgl::ValueMixed(value), instance);
}

void* EffectModule::Symbol(const char* name) const {
    return ModuleSymbol(library, name);
}

const EffectModule& KeptModule(const std::string& path) {
    // Never destroyed: unloading at exit would race the static destructors of GL users.
    static auto* modules = new std::map<std::string, std::unique_ptr<EffectModule>>;
    // The lookup inserts an empty slot for a new path. If loading then throws, the slot stays null
    // and the next call tries again. Paths are compared as text, so two spellings of one file make
    // two entries.
    std::unique_ptr<EffectModule>& module = (*modules)[path];
    if (!module) {
        module = std::make_unique<EffectModule>(path);
    }
    return *module;
}

} // namespace hostkit
