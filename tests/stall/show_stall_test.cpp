// No frame of a show waits for a shader compile: a performer moving every parameter through its
// thresholds and picking every option, one change every few frames, sees no frame stall. Run
// with the driver's shader cache off (CTest sets MESA_SHADER_CACHE_DISABLE), as on a machine
// that has never run the effect.

#include "tests/support/gl_fixture.h"
#include "tests/support/plugin_module.h"
#include "tests/support/show_sweep.h"

#include "hostkit/effect_description.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 720;
constexpr int kFramesPerChange = 5;

class ShowStallTest : public GlTest {};

TEST_F(ShowStallTest, NoFrameStallsWhileEveryParameterMoves) {
    const hostkit::EffectDescription effect = hostkit::DescribeEffect(PluginModule());
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    hostkit::EffectInstance instance(PluginModule(), kWidth, kHeight);
    const std::vector<showsweep::Change> changes = showsweep::ShowChanges(effect, kWidth, kHeight);
    const std::vector<showsweep::TimedFrame> frames =
        showsweep::PlayShow(instance, effect, surface, changes, kFramesPerChange);

    for (const showsweep::Stall& worst : showsweep::WorstRatios(frames, 3)) {
        std::cout << "worst " << showsweep::Describe(worst, changes) << "\n";
    }
    for (const showsweep::Stall& stall : showsweep::FindStalls(frames)) {
        ADD_FAILURE() << "stall at " << showsweep::Describe(stall, changes);
    }
}

} // namespace
