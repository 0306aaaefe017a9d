#include "hostkit/headless_context.h"

#include "host/gl_loader.h"

namespace hostkit {

bool HeadlessContext::EntryPointsLoaded() {
    static bool loaded = false;
    if (!loaded) {
        loaded = LoadGlEntryPoints();
    }
    return loaded;
}

HeadlessContext& ProcessContext() {
    static HeadlessContext* context = new HeadlessContext; // lives as long as the process
    context->MakeCurrent();
    return *context;
}

} // namespace hostkit
