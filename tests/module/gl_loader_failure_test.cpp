// When the GL entry points cannot be loaded at the first instantiation, that instantiation
// and every later one fail, even once a context is there. Runs in a fresh process: the
// entry points are loaded once per process.

#include "hostkit/headless_context.h"
#include "hostkit/host_error.h"
#include "tests/support/plugin_module.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

bool Instantiated(ffgl::Viewport viewport) {
    const ffgl::Mixed answer = PluginModule().Call(ffgl::kInstantiateGL, &viewport);
    if (hostkit::FailedPointer(answer)) {
        return false;
    }
    PluginModule().Call(ffgl::kDeinstantiateGL, nullptr, answer.PointerValue);
    return true;
}

TEST(GlLoaderFailureDeathTest, FirstFailureFailsEveryInstantiation) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            hostkit::HeadlessContext::ReleaseCurrent(); // no context: nothing can be loaded
            const bool first = Instantiated({0, 0, 64, 36});
            bool second = true;
            try {
                hostkit::HeadlessContext context;
                second = Instantiated({0, 0, 64, 36});
            } catch (const hostkit::HostError&) {
                std::exit(2); // no context at all: the test proves nothing
            }
            std::exit(!first && !second ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
