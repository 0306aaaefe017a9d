// The frame's road: failures before any pass, hooks at their points, and the scaled path.

#include "effect/velm_vantile.h"
#include "framework/render_target_pool.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Rgba = std::array<float, 4>;

// Runs whole frames of the effect against a host surface and checks what comes out besides pixels:
// result codes, hook calls, grid and target sizes, and pool use. The effect under test is a
// subclass that counts its hooks and samples GL state inside them, then hands on to the real ones.
// A test calls Start once to build surface and effect, sets parameters or resizes, then calls
// Frame for each frame and reads the counters and sizes. Counters run on for the life of the
// effect, so expectations are running totals.
class CountingEffect : public Velm_Vantile {
  public:
    // GL state is read before the base hook runs, so the values show what the frame left for the
    // hook and not what the hook itself binds.
    void OnFieldsReady() override {
        ++fieldsReady;
        viewportAtFieldsReady.fill(0);
        glGetIntegerv(GL_VIEWPORT, viewportAtFieldsReady.data());
        glGetIntegerv(GL_CURRENT_PROGRAM, &programAtFieldsReady);
        Velm_Vantile::OnFieldsReady();
    }
    void UploadUniforms() override {
        ++uploads;
        glGetIntegerv(GL_CURRENT_PROGRAM, &programAtUpload);
        Velm_Vantile::UploadUniforms();
    }
    void AfterUploadUniforms() override {
        ++afterUploads;
        Velm_Vantile::AfterUploadUniforms();
    }
    GLuint MainProgram() { return MainPassProgram().GetGLID(); }

    int fieldsReady = 0;
    int uploads = 0;
    int afterUploads = 0;
    std::array<GLint, 4> viewportAtFieldsReady{};
    // No GL program is called -1, so a later reading of 0 proves that the hook ran and found no
    // program bound.
    GLint programAtFieldsReady = -1;
    GLint programAtUpload = -1;
};

class FramePipelineTest : public GlTest {
  protected:
    // Output size and picture size are separate, so a 1920 x 1080 output can be fed a 64 x 36
    // picture. The effect takes its viewport from the output size.
    void Start(int width, int height, int pictureWidth, int pictureHeight) {
        surface =
            std::make_unique<hostkit::HostSurface>(width, height, pictureWidth, pictureHeight);
        ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
        ASSERT_TRUE(effect.InstantiateGL(viewport));
    }
    // The effect lets go of its GL objects first, while the surface and the base fixture's setup
    // still exist.
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }
    // The record is passed in so that a test can send a malformed one; ordinary frames pass the
    // surface's own.
    FFResult Frame(ffgl::ProcessOpenGLStruct* record) {
        return surface->Run([&] { return effect.ProcessFrame(*record); });
    }

    CountingEffect effect;
    std::unique_ptr<hostkit::HostSurface> surface;
};

TEST_F(FramePipelineTest, FramesWithoutAUsableInputFailAndCallNoHook) {
    Start(64, 36, 64, 36);
    // A list that exists but holds a null entry, unlike the case with a count of 1 and no list at
    // all.
    ffgl::TextureInfo* none[1] = {nullptr};
    ffgl::TextureInfo empty{0, 0, 0, 0, surface->InputTexture()};
    // The picture claims 64 columns in a texture of 32; the heights agree, so one short axis is
    // enough to fail.
    ffgl::TextureInfo smallerThanPicture{64, 36, 32, 36, surface->InputTexture()};
    ffgl::TextureInfo* emptyList[1] = {&empty};
    ffgl::TextureInfo* smallerList[1] = {&smallerThanPicture};
    struct Case {
        const char* name;
        ffgl::ProcessOpenGLStruct record;
    };
    const Case cases[] = {
        {"no textures", {0, nullptr, 0}},
        {"count without a list", {1, nullptr, 0}},
        {"null first record", {1, none, 0}},
        {"zero-sized picture", {1, emptyList, 0}},
        {"allocated smaller than the picture", {1, smallerList, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ffgl::ProcessOpenGLStruct record = c.record;
        EXPECT_EQ(Frame(&record), ffgl::kFail);
        // The counters are not reset between cases, so a hook called in an earlier case would show
        // here too.
        EXPECT_EQ(effect.fieldsReady + effect.uploads + effect.afterUploads, 0);
        EXPECT_EQ(effect.FieldHeight(), 0) << "nothing allocated";
    }
}

// A record naming texture 0 is a picture like any other: the frame draws what sampling
// texture 0 gives (opaque black), as effects built on the FFGL SDK do.
TEST_F(FramePipelineTest, TextureZeroIsDrawnAsWhatItGives) {
    Start(64, 36, 64, 36);
    ffgl::TextureInfo unnamed{64, 36, 64, 36, 0};
    ffgl::TextureInfo* list[1] = {&unnamed};
    ffgl::ProcessOpenGLStruct record{1, list, 0};
    // The second frame also runs with whatever the first one left in the effect.
    for (int frame = 1; frame <= 2; ++frame) {
        ASSERT_EQ(Frame(&record), ffgl::kSuccess); // the host's state is checked too
        EXPECT_EQ(effect.uploads, frame);
    }
    for (float value : surface->ReadOutputFloats()) {
        ASSERT_TRUE(std::isfinite(value));
    }
}

TEST_F(FramePipelineTest, HooksRunOncePerFrameAtTheirPoints) {
    Start(320, 180, 320, 180);
    for (int frame = 1; frame <= 3; ++frame) {
        ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
        EXPECT_EQ(effect.fieldsReady, frame);
        EXPECT_EQ(effect.uploads, frame);
        EXPECT_EQ(effect.afterUploads, frame);
    }
    // This is the output's viewport, not the 480 x 270 of the field grid, so the field passes'
    // viewport must not still be set when the hook runs.
    EXPECT_EQ(effect.viewportAtFieldsReady, (std::array<GLint, 4>{0, 0, 320, 180}));
    EXPECT_EQ(effect.programAtFieldsReady, 0);
    // glUniform calls write to the current program, so the main program has to be bound before the
    // upload hook.
    EXPECT_EQ(effect.programAtUpload, static_cast<GLint>(effect.MainProgram()));
    EXPECT_EQ(effect.FieldHeight(), 270);
}

TEST_F(FramePipelineTest, FieldGridFollowsAResize) {
    Start(320, 180, 320, 180);
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    EXPECT_EQ(effect.FieldHeight(), 270);
    // Only the effect's viewport turns upright; the surface stays 320 x 180, so the grid follows
    // the viewport and not the host's surface.
    effect.ResizeViewport({0, 0, 180, 320});
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    // The grid keeps 480 columns and takes its rows from the aspect: 480 * 320 / 180 = 853.3, held
    // as 853.
    EXPECT_EQ(effect.FieldHeight(), 853);
}

TEST_F(FramePipelineTest, FailedFieldGridFailsTheFrameAndIsRetried) {
    Start(64, 64, 64, 64);
    GLint maxSize = 0;
    // With 480 columns over a width of 16, the grid needs 30 rows per viewport row, hence 30 times
    // the largest texture size.
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // So tall a viewport asks for a field grid higher than any texture.
    effect.ResizeViewport({0, 0, 16, static_cast<uint32_t>(maxSize)});
    EXPECT_EQ(Frame(surface->FrameRecord()), ffgl::kFail);
    EXPECT_EQ(effect.fieldsReady, 0);
    // A failed grid reports height 0, not the height asked for, so the next frame knows to build
    // it anew.
    EXPECT_EQ(effect.FieldHeight(), 0);
    effect.ResizeViewport({0, 0, 64, 64});
    EXPECT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    // A square viewport gives 480 * 64 / 64 = 480 rows.
    EXPECT_EQ(effect.FieldHeight(), 480);
}

// The pixels of the scaled path are checked through plugMain; here, its target and the pool.
TEST_F(FramePipelineTest, HalfRenderScaleTakesAPooledTargetOfHalfTheViewport) {
    Start(1920, 1080, 64, 36);
    // Counted before the first frame and compared as a difference, so targets already in the pool
    // do not matter.
    const size_t poolBefore = PooledTargetCount();
    effect.FindParam("Render_Scale")->SetValue(3.0f); // "50%"
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    EXPECT_EQ(effect.ScaledWidth(), 960);
    EXPECT_EQ(effect.ScaledHeight(), 540);
    EXPECT_EQ(PooledTargetCount(), poolBefore + 1);
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    EXPECT_EQ(PooledTargetCount(), poolBefore + 1) << "the same target again";

    // "Full" draws directly; the pooled target is given back at release.
    effect.FindParam("Render_Scale")->SetValue(1.0f);
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    effect.ReleaseGpu();
    EXPECT_EQ(PooledTargetCount(), poolBefore);
}

// The inertia field is made every frame the ride is on, whatever the render size, and the
// main pass reads it then; at "Inertia" 0 neither happens.
TEST_F(FramePipelineTest, InertiaFieldIsMadeWhileTheRideIsOn) {
    struct Case {
        const char* name;
        int width, height;
        float inertia;
        bool ride;
    };
    const Case cases[] = {{"2001 x 2000", 2001, 2000, 1.0f, true},
                          {"1920 x 1080", 1920, 1080, 1.0f, true},
                          {"1920 x 1080 at Inertia 0", 1920, 1080, 0.0f, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.width, c.height, 64, 36);
        effect.FindParam("Render_Scale")->SetValue(1.0f); // "Full"
        effect.FindParam("Inertia")->SetValue(c.inertia);
        // The first frame creates the target, which exists even at "Inertia" 0; only the second
        // frame's writing is judged.
        ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
        const RenderTarget& inertia = effect.Fields().ride.inertiaTarget;
        ASSERT_TRUE(inertia.Exists());
        // A marker value: if the first texel's alpha is still 9 after the next frame, no pass
        // wrote the field.
        const GLfloat untouched[4] = {9.0f, 9.0f, 9.0f, 9.0f};
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, inertia.Framebuffer());
        glClearBufferfv(GL_COLOR, 0, untouched);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
        const std::vector<float> texels =
            ReadTextureFloats(inertia.Texture(), inertia.Width(), inertia.Height());
        EXPECT_EQ(texels[3] != 9.0f, c.ride);
        EXPECT_EQ(effect.MainStages().ride, c.ride);
        // Each case needs a fresh effect and surface at its own size. After the last case TearDown
        // deinstantiates again, so a second call has to be harmless.
        effect.DeinstantiateGL();
        surface.reset();
    }
}

TEST_F(FramePipelineTest, ReleaseResetsSizesAndIsSafeTwice) {
    Start(320, 180, 320, 180);
    effect.FindParam("Render_Scale")->SetValue(3.0f);
    ASSERT_EQ(Frame(surface->FrameRecord()), ffgl::kSuccess);
    // Half of 320; checked first so that the 0 after release shows a reset and not a size that was
    // never set.
    ASSERT_EQ(effect.ScaledWidth(), 160);
    effect.ReleaseGpu();
    EXPECT_EQ(effect.FieldHeight(), 0);
    EXPECT_EQ(effect.ScaledWidth(), 0);
    EXPECT_FALSE(effect.Fields().mask.maskWork.Exists());
    effect.ReleaseGpu();
    EXPECT_EQ(effect.FieldHeight(), 0);
}

} // namespace
