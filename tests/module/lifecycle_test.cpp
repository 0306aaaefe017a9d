// What an instance leaves behind: nothing after deinstantiation, and no GL object made or
// freed by a frame once it is running.

#include "tests/support/gl_fixture.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/host_harness.h"

#include <array>
#include <gtest/gtest.h>

namespace {

using Rgba = std::array<float, 4>;
// The plugin loads the GL entry points at its first instantiation, which would replace the
// counting ones: make sure that has happened before counting.
class LifecycleTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        HostHarness first(16, 16, 16, 16);
        ASSERT_TRUE(first.Instantiate());
    }
};

void MovingPicture(HostHarness& host, int frame) {
    host.SetPicture([frame](int x, int y) {
        const bool lit = std::abs(x - (40 + 2 * frame)) < 10 && std::abs(y - 50) < 10;
        return lit ? Rgba{1, 1, 1, 1} : Rgba{0, 0, 0, 1};
    });
}

TEST_F(LifecycleTest, AnInstanceFreesEverythingItMade) {
    GlObjectCounter counter;
    {
        HostHarness first(160, 90, 160, 90);
        HostHarness second(160, 90, 160, 90);
        ASSERT_TRUE(first.Instantiate());
        ASSERT_TRUE(second.Instantiate());
        ASSERT_EQ(first.SetParam("Render_Scale", 3.0f), ffgl::kSuccess); // pooled target too
        ASSERT_EQ(second.SetParam("Material", 3.0f), ffgl::kSuccess);    // debris too
        for (int frame = 0; frame < 4; ++frame) {
            MovingPicture(first, frame);
            ASSERT_EQ(first.Frame(frame / 60.0), ffgl::kSuccess);
            MovingPicture(second, frame);
            ASSERT_EQ(second.Frame(frame / 60.0), ffgl::kSuccess);
        }
        first.Deinstantiate();
        second.Deinstantiate();
    }
    const GlObjectCounts& made = counter.Created();
    const GlObjectCounts& freed = counter.Deleted();
    EXPECT_EQ(made.Describe(), freed.Describe());
    EXPECT_GT(made.framebuffers, 0);
    EXPECT_GT(made.textures, 0) << "every render target's texture is counted";
    EXPECT_GT(made.syncs, 0);
}

TEST_F(LifecycleTest, SteadyFramesMakeNoGlObjects) {
    HostHarness host(160, 90, 160, 90);
    ASSERT_TRUE(host.Instantiate());
    ASSERT_EQ(host.SetParam("Render_Scale", 3.0f), ffgl::kSuccess);
    ASSERT_EQ(host.SetParam("Material", 3.0f), ffgl::kSuccess); // debris on, "Solid"
    int frame = 0;
    for (; frame < 3; ++frame) {
        MovingPicture(host, frame);
        ASSERT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
    }
    GlObjectCounter counter;
    for (; frame < 8; ++frame) {
        MovingPicture(host, frame);
        ASSERT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
    }
    // Only the readback's fences come and go: one per copy, by design.
    EXPECT_EQ(counter.Created().NonSyncTotal(), 0) << counter.Created().Describe();
    EXPECT_EQ(counter.Deleted().NonSyncTotal(), 0) << counter.Deleted().Describe();
    EXPECT_LE(counter.Created().syncs, 5);
}

} // namespace
