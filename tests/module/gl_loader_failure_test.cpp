// When the GL entry points cannot be loaded at the first instantiation, that instantiation
// and every later one fail, even once a context is there. Runs in a fresh process: the
// entry points are loaded once per process.

#include "tests/support/headless_gl.h"
#include "tests/support/plugin_module.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

bool Instantiated(ffgl::Viewport viewport) {
    void* instance = PluginModule::Get().Call(ffgl::kInstantiateGL, &viewport).PointerValue;
    const bool ok =
        instance != nullptr && reinterpret_cast<uintptr_t>(instance) != uintptr_t{ffgl::kFail};
    if (ok) {
        PluginModule::Get().Call(ffgl::kDeinstantiateGL, nullptr, instance);
    }
    return ok;
}

TEST(GlLoaderFailureDeathTest, FirstFailureFailsEveryInstantiation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ReleaseCurrentContext(); // no context: the entry points cannot be loaded
            const bool first = Instantiated({0, 0, 64, 36});
            HeadlessContext context;
            const bool second =
                context.Create() && context.MakeCurrent() && Instantiated({0, 0, 64, 36});
            std::exit(!first && !second ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
