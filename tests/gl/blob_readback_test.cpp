// The field copy to the CPU, detection on it and the blob uniforms, with a real context.

#include "effect/blob_reach.h"
#include "effect/velm_vantile.h"
#include "hostkit/gl_state.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>

namespace {

using Rgba = std::array<float, 4>;

class InspectableEffect : public Velm_Vantile {
  public:
    GLuint MainProgram() { return MainPassProgram().GetGLID(); }
    int32_t ReadChannel() const { return readChannel; }
    int64_t ReadbackBytes() const { return readbackBufferSize; }

    // Faults the GL does not produce on demand. A sync object deleted behind the hook's back
    // makes its poll answer GL_WAIT_FAILED.
    void BreakPendingFence() { glDeleteSync(pendingFence.Get()); }
    // The recorded buffer size no longer covers the copy: the hook must not map it.
    void ForgetBufferSize() { readbackBufferSize = 0; }
};

// A 960 × 540 picture drawn into a small 16:9 viewport: the field grid is 480 × 270 and its
// detection grid 120 × 67 cells of 4 × 4 texels, each 8 × 8 input pixels. The small output
// keeps the main pass cheap; the fields do not depend on it.
class BlobReadbackTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        surface = std::make_unique<hostkit::HostSurface>(320, 180, 960, 540);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 320, 180}));
        Set("Blob_Smooth", 1.0f);
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }
    void Set(const char* name, float value) { effect.FindParam(name)->SetValue(value); }

    // White rectangles on black, in input pixels [x0, x1) × [y0, y1).
    void Picture(std::vector<std::array<int, 4>> rects) {
        surface->SetPicture([rects](int x, int y) {
            for (const auto& r : rects) {
                if (x >= r[0] && x < r[1] && y >= r[2] && y < r[3]) {
                    return Rgba{1.0f, 1.0f, 1.0f, 1.0f};
                }
            }
            return Rgba{0.0f, 0.0f, 0.0f, 1.0f};
        });
    }
    // One host frame. The host waits for the GPU between frames here so that a copy
    // requested in one frame is always ready in the next: the plugin itself never waits.
    void Frame(hostkit::FrameCheck check = hostkit::FrameCheck::kStateAndErrors,
               double interval = 1.0 / 60.0) {
        effect.SetHostTime(time);
        time += interval;
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }, check),
                  ffgl::kSuccess);
        glFinish();
    }

    InspectableEffect effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    double time = 0.0;
};

void ExpectBox(const BlobDetection& d, float x0, float y0, float x1, float y1) {
    EXPECT_FLOAT_EQ(d.x0, x0);
    EXPECT_FLOAT_EQ(d.y0, y0);
    EXPECT_FLOAT_EQ(d.x1, x1);
    EXPECT_FLOAT_EQ(d.y1, y1);
}

TEST_F(BlobReadbackTest, CopyArrivesOneFrameLateWithItsOwnChannel) {
    Set("Blob_Source", 1.0f);      // "Bright": the mask field's luma
    Picture({{80, 160, 40, 120}}); // cells 10..19 × 5..14
    Frame();
    EXPECT_TRUE(effect.LastDetections().empty()) << "the first copy is only requested";
    EXPECT_TRUE(effect.CopyInFlight());
    EXPECT_EQ(effect.ReadChannel(), 3);

    // The copy in flight was asked for "Bright"; switching now changes the next request only.
    Set("Blob_Source", 0.0f);
    Frame();
    ASSERT_EQ(effect.LastDetections().size(), 1u);
    ExpectBox(effect.LastDetections()[0], 10.0f / 120, 5.0f / 67, 20.0f / 120, 15.0f / 67);
    EXPECT_FLOAT_EQ(effect.LastDetections()[0].area, 100.0f / (120 * 67));
    EXPECT_EQ(effect.ReadChannel(), 0);
    ASSERT_EQ(effect.Tracks().size(), 1u);

    // The motion history of a still picture (after warm-up) has nothing to find.
    Frame();
    EXPECT_TRUE(effect.LastDetections().empty());
    EXPECT_EQ(effect.Tracks()[0].missed, 1);
}

TEST_F(BlobReadbackTest, PersonWithFullFrameScopeReadsMotion) {
    Set("Blob_Source", 2.0f);
    Set("Scope", 0.0f);
    Picture({{80, 160, 40, 120}});
    Frame();
    EXPECT_EQ(effect.ReadChannel(), 0);
    Frame();
    EXPECT_TRUE(effect.LastDetections().empty()) << "motion, not the all-covering mask";
    Set("Scope", 1.0f); // "Person": the coverage mask; opaque input covers everything
    Frame();
    Frame();
    ASSERT_EQ(effect.LastDetections().size(), 1u);
    ExpectBox(effect.LastDetections()[0], 0.0f, 0.0f, 1.0f, 1.0f);
}

TEST_F(BlobReadbackTest, FieldSizeChangeWhileACopyIsInFlight) {
    Set("Blob_Source", 1.0f);
    Picture({{80, 160, 40, 120}});
    Frame();
    EXPECT_EQ(effect.ReadbackBytes(), 480 * 270 * 16);
    effect.ResizeViewport({0, 0, 320, 320}); // field grid becomes 480 × 480
    Frame();
    // The copy requested at 480 × 270 is read with that size.
    ASSERT_EQ(effect.LastDetections().size(), 1u);
    ExpectBox(effect.LastDetections()[0], 10.0f / 120, 5.0f / 67, 20.0f / 120, 15.0f / 67);
    EXPECT_EQ(effect.ReadbackBytes(), 480 * 480 * 16);
    Frame();
    // The 960 × 540 picture now stretches over a 480 × 480 field: 120 × 120 cells.
    ASSERT_EQ(effect.LastDetections().size(), 1u);
    EXPECT_NEAR(effect.LastDetections()[0].x0, 10.0f / 120, 1e-6);
    EXPECT_NEAR(effect.LastDetections()[0].y0, 9.0f / 120, 1.0f / 120);
}

TEST_F(BlobReadbackTest, FailedFenceOrMapKeepsTrackingWithoutInventingBlobs) {
    Set("Blob_Source", 1.0f);
    Picture({{80, 160, 40, 120}});
    Frame();
    Frame();
    ASSERT_EQ(effect.Tracks().size(), 1u);
    const BlobTrack before = effect.Tracks()[0];

    struct Case {
        const char* name;
        void (InspectableEffect::*fault)();
    };
    const Case cases[] = {{"fence fails", &InspectableEffect::BreakPendingFence},
                          {"buffer cannot be mapped", &InspectableEffect::ForgetBufferSize}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(effect.CopyInFlight());
        (effect.*c.fault)();
        Picture({}); // a changed field must not show up: this copy is abandoned
        Frame(hostkit::FrameCheck::kStateOnly); // GL complains about the deleted fence
        ASSERT_EQ(effect.Tracks().size(), 1u);
        EXPECT_EQ(effect.Tracks()[0].id, before.id);
        EXPECT_EQ(effect.Tracks()[0].missed, 0) << "the last detections were applied again";
        EXPECT_EQ(effect.LastDetections().size(), 1u);
        EXPECT_TRUE(effect.CopyInFlight()) << "a new copy is requested in the same frame";
        Picture({{80, 160, 40, 120}});
        Frame(); // the new copy arrives
        EXPECT_EQ(effect.LastDetections().size(), 0u) << "the copy of the empty picture";
        Frame();
        EXPECT_EQ(effect.LastDetections().size(), 1u);
    }
}

TEST_F(BlobReadbackTest, HookLeavesTheGlStateItTouches) {
    Frame(); // fields exist from here on
    // A host with a pack buffer of its own bound and another alignment: both must survive.
    GLuint packBuffer = 0;
    glGenBuffers(1, &packBuffer);
    surface->EnterFrameState();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    const hostkit::GlStateSnapshot before = hostkit::GlStateSnapshot::Capture();
    for (int i = 0; i < 3; ++i) {
        effect.OnFieldsReady();
        EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                  std::vector<std::string>{});
        glFinish();
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    glDeleteBuffers(1, &packBuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(BlobReadbackTest, ReleasedOrUnallocatedFieldsDoNothing) {
    effect.OnFieldsReady(); // before the first frame
    EXPECT_FALSE(effect.CopyInFlight());
    EXPECT_TRUE(effect.Tracks().empty());
    Frame();
    EXPECT_TRUE(effect.CopyInFlight());
    effect.ReleaseGpu();
    EXPECT_FALSE(effect.CopyInFlight());
    EXPECT_EQ(effect.ReadbackBytes(), 0);
    effect.OnFieldsReady();
    EXPECT_FALSE(effect.CopyInFlight());
}

TEST_F(BlobReadbackTest, MainProgramReceivesTracksInCreationOrder) {
    Set("Blob_Source", 1.0f);
    Set("Max_Blobs", 16.0f);
    Picture({{80, 160, 40, 120}, {400, 560, 200, 280}, {800, 880, 400, 480}});
    Frame();
    Frame();
    ASSERT_EQ(effect.Tracks().size(), 3u);

    const GLuint program = effect.MainProgram();
    GLint count = -1;
    glGetUniformiv(program, glGetUniformLocation(program, "blobCount"), &count);
    EXPECT_EQ(count, 3);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(testing::Message() << "element " << i);
        const std::string index = "[" + std::to_string(i) + "]";
        float box[4] = {-1, -1, -1, -1};
        float info[4] = {-1, -1, -1, -1};
        glGetUniformfv(program, glGetUniformLocation(program, ("blobBox" + index).c_str()), box);
        glGetUniformfv(program, glGetUniformLocation(program, ("blobInfo" + index).c_str()), info);
        if (i < 3) {
            const BlobTrack& track = effect.Tracks()[static_cast<size_t>(i)];
            for (int k = 0; k < 4; ++k) {
                EXPECT_FLOAT_EQ(box[k], track.box[k]);
            }
            EXPECT_FLOAT_EQ(info[0], track.alpha);
            EXPECT_FLOAT_EQ(info[1], static_cast<float>(track.id));
            EXPECT_FLOAT_EQ(info[2], track.area);
            EXPECT_FLOAT_EQ(info[3], track.age);
        } else {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(box[k], 0.0f);
                EXPECT_EQ(info[k], 0.0f);
            }
        }
    }
    // Creation order: ids 1, 2, 3, largest detection first.
    EXPECT_EQ(effect.Tracks()[0].id, 1);
    EXPECT_EQ(effect.Tracks()[2].id, 3);
    EXPECT_GT(effect.Tracks()[0].area, effect.Tracks()[1].area);
}

// The tile masks the label shader culls with must be worked out for the size the main program
// actually draws at: a scaled render draws with a coarser pixel, so wider reaches.
TEST_F(BlobReadbackTest, BlobReachMatchesWhatTheMainProgramDrawsWith) {
    Set("Blob_Source", 1.0f);
    Picture({{80, 160, 40, 120}, {400, 560, 200, 280}, {800, 880, 400, 480}});
    const struct {
        float renderScale; // option index
        float resolution[2];
    } cases[] = {{1.0f, {320, 180}}, {3.0f, {160, 90}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "Render_Scale " << c.renderScale);
        Set("Render_Scale", c.renderScale);
        Frame();
        Frame();
        const GLuint program = effect.MainProgram(); // the one that drew the frame
        float resolution[2] = {0, 0};
        glGetUniformfv(program, glGetUniformLocation(program, "resolution"), resolution);
        EXPECT_EQ(resolution[0], c.resolution[0]);
        EXPECT_EQ(resolution[1], c.resolution[1]);

        float boxes[16][4];
        GLint count = 0;
        for (int i = 0; i < 16; ++i) {
            const std::string name = "blobBox[" + std::to_string(i) + "]";
            glGetUniformfv(program, glGetUniformLocation(program, name.c_str()), boxes[i]);
        }
        glGetUniformiv(program, glGetUniformLocation(program, "blobCount"), &count);
        ASSERT_EQ(count, 3);
        int32_t expected[kReachInts];
        ComputeBlobReach({boxes, count, {resolution[0], resolution[1]}, 1.0f, 0.7f}, expected);
        for (int i = 0; i < kReachVectors; ++i) {
            const std::string name = "blobReach[" + std::to_string(i) + "]";
            GLint sent[4] = {0, 0, 0, 0};
            glGetUniformiv(program, glGetUniformLocation(program, name.c_str()), sent);
            for (int k = 0; k < 4; ++k) {
                ASSERT_EQ(sent[k], expected[i * 4 + k]) << name << " component " << k;
            }
        }
    }
}

TEST_F(BlobReadbackTest, TracksKeepTheirIdsWhileMovingAndNeverGetThemBack) {
    Set("Blob_Source", 1.0f);
    Set("Blob_Smooth", 0.6f);
    auto squares = [&](int f, bool second) {
        std::vector<std::array<int, 4>> rects = {{100 + 4 * f, 180 + 4 * f, 100, 180}};
        if (second) {
            rects.push_back({600, 680, 300 + 3 * f, 380 + 3 * f});
        }
        Picture(rects);
    };
    int f = 0;
    for (; f < 20; ++f) {
        squares(f, true);
        Frame();
    }
    ASSERT_EQ(effect.Tracks().size(), 2u);
    EXPECT_EQ(effect.Tracks()[0].id, 1);
    EXPECT_EQ(effect.Tracks()[1].id, 2);
    EXPECT_GT(effect.Tracks()[1].alpha, 0.9f);
    // The displayed box has followed the square to the right.
    EXPECT_GT(effect.Tracks()[0].box[0], 150.0f / 960);

    // The second square leaves: its track keeps its alpha for three frames, fades from the
    // fourth and is gone by the twenty-first (one frame later, as the copy lags by one).
    for (int missed = 1; missed <= 22; ++missed, ++f) {
        squares(f, false);
        Frame();
    }
    ASSERT_EQ(effect.Tracks().size(), 1u);
    EXPECT_EQ(effect.Tracks()[0].id, 1);

    // It comes back as a new track with a new id, and so a new three-letter code.
    for (int i = 0; i < 3; ++i, ++f) {
        squares(f, true);
        Frame();
    }
    ASSERT_EQ(effect.Tracks().size(), 2u);
    EXPECT_EQ(effect.Tracks()[1].id, 3);
}

TEST_F(BlobReadbackTest, PresenceKeepsTrackingAPersonWhoStandsStill) {
    // A grey room, seen for 10 seconds; someone walks in and stands still for 4.5 seconds at
    // 10 frames a second. "Motion" loses them once the trail of their arrival fades;
    // "Presence" keeps the track (it would take them in after about 5.7 s).
    struct Case {
        float source;
        bool tracked;
    };
    for (const Case c : {Case{3.0f, true}, Case{0.0f, false}}) {
        SCOPED_TRACE(c.source);
        Set("Blob_Source", c.source);
        auto room = [&](bool person) {
            surface->SetPicture([person](int x, int y) {
                if (person && x >= 400 && x < 480 && y >= 200 && y < 420) {
                    return Rgba{0.8f, 0.35f, 0.3f, 1.0f};
                }
                return Rgba{0.3f, 0.32f, 0.3f, 1.0f};
            });
        };
        room(false);
        for (int i = 0; i < 20; ++i) {
            Frame(hostkit::FrameCheck::kStateAndErrors, 0.5);
        }
        EXPECT_TRUE(effect.LastDetections().empty());
        room(true);
        int32_t firstId = -1;
        for (int i = 0; i < 45; ++i) {
            Frame(hostkit::FrameCheck::kStateAndErrors, 0.1);
            if (c.tracked && i >= 2) {
                ASSERT_EQ(effect.Tracks().size(), 1u) << "frame " << i;
                ASSERT_EQ(effect.Tracks()[0].missed, 0) << "frame " << i;
                firstId = firstId < 0 ? effect.Tracks()[0].id : firstId;
                ASSERT_EQ(effect.Tracks()[0].id, firstId) << "frame " << i;
            }
        }
        if (c.tracked) {
            // The box is the person's, to a cell (8 input pixels) and the small blur.
            ASSERT_EQ(effect.LastDetections().size(), 1u);
            const BlobDetection& d = effect.LastDetections()[0];
            EXPECT_NEAR(d.x0, 400.0f / 960, 16.0f / 960);
            EXPECT_NEAR(d.x1, 480.0f / 960, 16.0f / 960);
            EXPECT_NEAR(d.y0, 200.0f / 540, 16.0f / 540);
            EXPECT_NEAR(d.y1, 420.0f / 540, 16.0f / 540);
        } else {
            EXPECT_TRUE(effect.LastDetections().empty());
        }
        effect.DeinstantiateGL(); // the next case starts afresh
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 320, 180}));
    }
}

} // namespace
