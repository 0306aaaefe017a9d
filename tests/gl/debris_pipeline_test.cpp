// Debris in the frame: when it runs at all, what it makes and frees, and how it fails.

#include "effect/velm_vantile.h"
#include "framework/debris/debris_materials.h"
#include "framework/render_target_pool.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_faults.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <memory>

namespace {

using Rgba = std::array<float, 4>;

// The first argument is the option and the second is the row Auto falls back to. Option 1 returns
// that default, and from option 2 on the row is the option minus 2, so 2 gives row 0 and 11 gives
// row 9. Both ways are clamped: option 40 stays at row 9, and a default of -3 becomes 0.
TEST(DebrisMaterialRow, AutoTakesTheDefaultAndTheRestFollowTheOptions) {
    EXPECT_EQ(DebrisMaterialRow(1, 0), 0) << "Auto, with the blob effect's default";
    EXPECT_EQ(DebrisMaterialRow(1, 7), 7);
    EXPECT_EQ(DebrisMaterialRow(2, 7), 0) << "Fragment";
    EXPECT_EQ(DebrisMaterialRow(11, 0), 9) << "Digital";
    EXPECT_EQ(DebrisMaterialRow(40, 0), 9);
    EXPECT_EQ(DebrisMaterialRow(1, -3), 0);
    EXPECT_EQ(DebrisMaterials()[6].collideFactor, 0.0f) << "Light never collides";
}

class DebrisPipelineTest : public GlTest {
  protected:
    // The surface and the effect are made after the base class has set up GL, and TearDown undoes
    // the three steps in reverse.
    void SetUp() override {
        GlTest::SetUp();
        surface = std::make_unique<hostkit::HostSurface>(160, 90, 160, 90);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 160, 90}));
        Set("Scope", 1.0f);
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }
    // The name must be one the effect has, because the result of FindParam is used without a
    // check.
    void Set(const char* name, float value) { effect.FindParam(name)->SetValue(value); }
    // A keyed disc moving right, two pixels a frame.
    void Frame() {
        const float cx = 40.0f + 2.0f * static_cast<float>(frame);
        surface->SetPicture([cx](int x, int y) {
            const float r = std::hypot(x - cx, y - 45.0f);
            // Alpha is 1 up to 20 pixels from the centre and falls in a straight line to 0 at 25;
            // at 22 pixels it is 0.6.
            return Rgba{0.9f, 0.6f, 0.3f, std::clamp((25.0f - r) / 5.0f, 0.0f, 1.0f)};
        });
        // Time and disc position come from the same counter, which keeps running through a
        // release, so the host clock never steps back within a test.
        effect.SetHostTime(frame / 60.0);
        ++frame;
        // A failed ASSERT here leaves only Frame, and the calling test carries on.
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
    }

    Velm_Vantile effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    int frame = 0;
};

TEST_F(DebrisPipelineTest, OffMeansNoPassAndNoGlObject) {
    // These frames let the rest of the effect make its own objects before any counting starts.
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    struct Case {
        const char* name;
        float material, amount;
    };
    // Each case switches debris off through one parameter while the other would allow it.
    const Case cases[] = {{"Material None", 0.0f, 1.0f}, {"Debris at 0.001", 2.0f, 0.001f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Set("Material", c.material);
        Set("Debris", c.amount);
        GlObjectCounter counter;
        Frame();
        Frame();
        EXPECT_EQ(counter.Created().NonSyncTotal(), 0) << counter.Created().Describe();
        EXPECT_FALSE(effect.Debris().State(0).Exists());
    }
}

// The frame counter goes 1, 2, stays at 2 while the material is None, then reaches 3, so it counts
// only frames in which debris ran.
TEST_F(DebrisPipelineTest, StateMadeOnceKeptWhileOffAndResumed) {
    Set("Material", 2.0f);
    Set("Debris", 1.0f);
    Frame();
    ASSERT_TRUE(effect.Debris().State(0).Exists());
    EXPECT_EQ(effect.Debris().FrameCounter(), 1u);
    Frame();
    Set("Material", 0.0f);
    Frame(); // off: nothing advances, nothing is freed
    EXPECT_EQ(effect.Debris().FrameCounter(), 2u);
    EXPECT_TRUE(effect.Debris().State(0).Exists());
    Set("Material", 2.0f);
    Frame();
    EXPECT_EQ(effect.Debris().FrameCounter(), 3u);

    // Release frees everything but the running numbers.
    const float pieceTime = effect.Debris().PieceTime();
    // Read before the release, since the check below is on the difference of one target.
    const size_t pool = PooledTargetCount();
    effect.ReleaseGpu();
    EXPECT_FALSE(effect.Debris().State(0).Exists());
    EXPECT_FALSE(effect.Debris().Atlas().Exists());
    EXPECT_EQ(PooledTargetCount(), pool - 1) << "the debris output went back to the pool";
    EXPECT_EQ(effect.Debris().FrameCounter(), 3u);
    EXPECT_EQ(effect.Debris().PieceTime(), pieceTime);
    ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess);
}

// A program that does not compile at instantiation leaves debris off until the next release,
// and the main pass goes to its usual target; a target that cannot be made skips debris for
// one frame.
TEST_F(DebrisPipelineTest, FailuresTurnItOffOrSkipAFrame) {
    effect.ReleaseGpu();
    {
        GlFaults faults;
        // The fault picks shaders by this text, so it must stay in step with the debris shader's
        // source, or nothing fails and the Failed check below breaks.
        faults.FailShadersContaining("96 pieces, one texel each");
        // Keeps the output of the forced compile failure out of the test log; the captured text is
        // dropped.
        testing::internal::CaptureStdout();
        ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess) << "an effect starts without its debris";
        testing::internal::GetCapturedStdout();
    }
    EXPECT_TRUE(effect.Debris().Failed());
    Frame(); // the field grid exists from here on
    Set("Material", 2.0f);
    Set("Debris", 1.0f);
    Frame();
    EXPECT_FALSE(effect.Debris().State(0).Exists());
    Frame();
    EXPECT_FALSE(effect.Debris().State(0).Exists()) << "not tried again";
    effect.ReleaseGpu();
    ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess);
    EXPECT_FALSE(effect.Debris().Failed());
    Frame(); // the grid again

    // Starting again without debris state, one frame with Material at 0 makes the grid first, so
    // that its framebuffers do not use up the count set below.
    effect.ReleaseGpu();
    ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess);
    Set("Material", 0.0f);
    Frame();
    Set("Material", 2.0f);
    {
        GlFaults faults;
        // The number depends on the order in which a frame makes its targets; a new one ahead of
        // the state layers would shift the failure to another target.
        faults.FailFramebufferCheck(3); // the pooled output, the reach tiles, then a state layer
        Frame();
    }
    EXPECT_FALSE(effect.Debris().State(0).Exists()) << "skipped, nothing half made";
    EXPECT_FALSE(effect.Debris().Failed());
    Frame();
    EXPECT_TRUE(effect.Debris().State(0).Exists()) << "tried again";
}

TEST_F(DebrisPipelineTest, SteadyFramesMakeNoGlObjects) {
    Set("Material", 2.0f);
    Set("Debris", 1.0f);
    for (int i = 0; i < 3; ++i) {
        Frame();
    }
    // Creations and deletions are both checked, because an object made and freed every frame would
    // leave the number alive unchanged.
    GlObjectCounter counter;
    for (int i = 0; i < 4; ++i) {
        Frame();
    }
    EXPECT_EQ(counter.Created().NonSyncTotal(), 0) << counter.Created().Describe();
    EXPECT_EQ(counter.Deleted().NonSyncTotal(), 0) << counter.Deleted().Describe();
}

} // namespace
