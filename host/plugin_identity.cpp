/*
 * Answers who the plugin is and what it can do; both records are function-local statics, so the
 * addresses plugMain hands to the host outlive the call.
 */
#include "host/plugin_identity.h"

const ffgl::PluginInfo& GetPluginInfo() {
    static const ffgl::PluginInfo info = {
        2,                    // API 2.1
        1,                    //
        {'K', '9', 'Z', 'D'}, // no terminator
        "Quor Vantile",       // zero-filled to 16 bytes
        ffgl::kPluginTypeEffect,
    };
    return info;
}

const ffgl::PluginExtendedInfo& GetPluginExtendedInfo() {
    static const ffgl::PluginExtendedInfo info = {1, 0, "", "", 0, nullptr};
    return info;
}

uint32_t GetPluginCapability(uint32_t capability) {
    switch (capability) {
    case ffgl::kCapSetTime:
    // Both limits are fixed here and must agree with the single input that Effect declares.
    case ffgl::kCapMinimumInputFrames:
    case ffgl::kCapMaximumInputFrames:
        return 1;
    default:
        return 0; // top-left orientation included
    }
}
