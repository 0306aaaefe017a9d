// The shader warm-up at instantiation: an understudy rehearses once per context, reaches every
// stage, leaves the host's GL state and no object behind, and changes no pixel of the show.

#include "effect/velm_vantile.h"
#include "framework/debris/debris_materials.h"
#include "framework/warm_up.h"
#include "host/shader_program.h"
#include "hostkit/gl_state.h"
#include "hostkit/host_frame.h"
#include "hostkit/host_surface.h"
#include "tests/support/gl_object_counter.h"
#include "tests/support/gl_test.h"
#include "tests/support/scoped_variable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <string>

namespace {

using Rgba = std::array<float, 4>;

// What the understudies of a RehearsedEffect did.
struct UnderstudyLog {
    int made = 0;
    bool revealDrawn = false;
    bool debrisDrawn = false;
};

// A small effect with every stage the framework can switch on for it: Studio 3D, the ride and
// the motion reveal. Its understudies report what they made before they leave.
class RehearsedEffect : public FXBase {
  public:
    explicit RehearsedEffect(UnderstudyLog& log_) : log(log_) {
        FinishConstruction("void main() { fragColor = srcPM( i_uv / maxUV ); }", true, 0, 2);
    }
    void OnFieldsReady() override { Note(); }
    void ReleaseGpu() override {
        Note();
        FXBase::ReleaseGpu();
    }

  protected:
    std::unique_ptr<FXBase> NewUnderstudy() const override {
        ++log.made;
        return std::make_unique<RehearsedEffect>(log);
    }

  private:
    // What the understudy's frames have made so far.
    void Note() {
        if (Offstage()) {
            log.revealDrawn = log.revealDrawn || Input().revealActive;
            log.debrisDrawn = log.debrisDrawn || Debris().State(0).Exists();
        }
    }

    UnderstudyLog& log;
};

using WarmUpTest = GlTest;

TEST_F(WarmUpTest, OneRehearsalPerContextReachesEveryStage) {
    const ScopedWarmUp warmUp(true);
    UnderstudyLog log;
    RehearsedEffect first(log);
    RehearsedEffect second(log);
    ASSERT_TRUE(first.InstantiateGL({0, 0, 64, 36}));
    EXPECT_EQ(log.made, 1);
    EXPECT_TRUE(log.revealDrawn);
    EXPECT_TRUE(log.debrisDrawn);
    ASSERT_TRUE(second.InstantiateGL({0, 0, 64, 36}));
    EXPECT_EQ(log.made, 1) << "the first instance's programs are warm";
    first.DeinstantiateGL();
    second.DeinstantiateGL();

    RehearsedEffect third(log);
    ASSERT_TRUE(third.InstantiateGL({0, 0, 64, 36}));
    EXPECT_EQ(log.made, 2) << "the programs went with the last instance";
    third.DeinstantiateGL();

    const ScopedWarmUp off(false);
    RehearsedEffect fourth(log);
    ASSERT_TRUE(fourth.InstantiateGL({0, 0, 64, 36}));
    EXPECT_EQ(log.made, 2) << "FX_WARMUP=0";
    fourth.DeinstantiateGL();
}

// The plan draws every main-pass variant, the scaled copy (in a frame without debris, which
// composites at any scale), the stabiliser, the reveal and each debris shape once.
TEST(RehearsalPlanTest, CoversEveryProgramOnce) {
    RehearsalFeatures features;
    features.studio3D = true;
    features.genericInertia = true;
    features.reveal = true;
    for (int option = 0; option < 12; ++option) {
        features.materialShapes.push_back(
            option == 0
                ? -1
                : DebrisMaterials()[static_cast<size_t>(DebrisMaterialRow(option, 0))].mShape);
    }
    auto value = [](const RehearsalStep& step, const std::string& name) -> std::optional<float> {
        for (const auto& [key, v] : step.values) {
            if (key == name) {
                return v;
            }
        }
        return std::nullopt;
    };
    std::set<std::array<int, 2>> variants; // Studio 3D, ride
    std::multiset<int> shapes;
    bool scaled = false, person = false, reveal = false;
    for (const RehearsalStep& step : RehearsalPlan(features)) {
        const auto material = value(step, "Material");
        if (material) {
            shapes.insert(features.materialShapes[static_cast<size_t>(*material)]);
            EXPECT_GT(value(step, "Debris").value_or(0.0f), 0.001f);
            EXPECT_EQ(value(step, "Scope"), 1.0f) << "pieces are born at a keyed body";
        }
        variants.insert({value(step, "Studio_3D").value_or(0.0f) > 0.001f ? 1 : 0,
                         value(step, "Inertia").value_or(1.0f) > 0.0f ? 1 : 0});
        scaled = scaled || (!material && value(step, "Render_Scale") == 3.0f);
        person = person || value(step, "Scope") == 1.0f;
        reveal = reveal || (value(step, "Motion_Mode") == 1.0f && value(step, "Motion") == 1.0f);
    }
    const std::set<std::array<int, 2>> expected{{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    EXPECT_EQ(variants, expected);
    EXPECT_EQ(shapes, (std::multiset<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_TRUE(scaled);
    EXPECT_TRUE(person);
    EXPECT_TRUE(reveal);

    const std::vector<RehearsalStep> plain = RehearsalPlan(RehearsalFeatures{});
    EXPECT_EQ(plain.size(), 1u) << "no stage to switch: one frame, for the scaled copy";
}

// Instantiation may come with any state: the rehearsal draws in a frame's state and puts the
// host's back, be it the frame's own or an odd one, and the understudy frees everything it
// made.
TEST_F(WarmUpTest, LeavesTheHostStateAndNoObjectBehind) {
    const ScopedWarmUp warmUp(true);
    TestTexture bound(4, 4, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    GlFramebuffer framebuffer;
    ASSERT_TRUE(framebuffer.Create());
    GLuint sampler = 0;
    glGenSamplers(1, &sampler);
    auto oddState = [&] {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, bound.Name(),
                               0);
        glViewport(3, 4, 50, 40);
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, bound.Name());
        glBindSampler(2, sampler);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_SCISSOR_TEST);
        glScissor(1, 1, 2, 2);
        glEnable(GL_CULL_FACE);
        glFrontFace(GL_CW);
        glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LEQUAL);
    };
    auto frameState = [] {
        glBindSampler(2, 0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDisable(GL_BLEND);
        glBlendFunc(GL_ONE, GL_ZERO);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_CULL_FACE);
        glFrontFace(GL_CCW);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDepthFunc(GL_LESS);
    };
    const std::pair<const char*, std::function<void()>> states[] = {
        {"the frame's own state", frameState}, {"an odd state", oddState}};
    for (const auto& [name, enter] : states) {
        SCOPED_TRACE(name);
        enter();
        const hostkit::GlStateSnapshot before = hostkit::GlStateSnapshot::Capture();
        const size_t programs = SharedProgramCount();
        {
            GlObjectCounter counter;
            {
                Velm_Vantile effect;
                ASSERT_TRUE(effect.InstantiateGL({0, 0, 64, 36}));
                EXPECT_EQ(hostkit::GlStateSnapshot::Capture().ChangesFrom(before),
                          std::vector<std::string>{});
                EXPECT_EQ(hostkit::TakeGlErrors(), std::vector<std::string>{});
                effect.DeinstantiateGL();
            }
            EXPECT_EQ(counter.Created().Describe(), counter.Deleted().Describe());
        }
        EXPECT_EQ(SharedProgramCount(), programs);
    }
    frameState();
    glDeleteSamplers(1, &sampler);
    framebuffer.Release();
}

// The understudy shares the programs and the target pool with the show: an instance that
// rehearsed draws, frame for frame, what one that did not draws. (With the ride, the reveal
// and debris; without Studio 3D, whose grain follows the wall clock.)
TEST_F(WarmUpTest, ChangesNoPixelOfTheShow) {
    constexpr int kWidth = 160, kHeight = 90;
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight);
    UnderstudyLog log;
    RehearsedEffect cold(log);
    RehearsedEffect warm(log);
    {
        const ScopedWarmUp off(false);
        ASSERT_TRUE(cold.InstantiateGL({0, 0, kWidth, kHeight}));
    }
    {
        const ScopedWarmUp on(true);
        ASSERT_TRUE(warm.InstantiateGL({0, 0, kWidth, kHeight}));
    }
    ASSERT_EQ(log.made, 1);
    for (RehearsedEffect* effect : {&cold, &warm}) {
        effect->FindParam("Scope")->SetValue(1.0f);
        effect->FindParam("Material")->SetValue(4.0f); // "Solid"
        effect->FindParam("Debris")->SetValue(1.0f);
        effect->FindParam("Motion_Mode")->SetValue(1.0f);
    }
    for (int frame = 0; frame < 8; ++frame) {
        const float cx = 40.0f + 6.0f * static_cast<float>(frame);
        surface.SetPicture([cx](int x, int y) {
            const float r = std::hypot(x - cx, y - 45.0f);
            return Rgba{0.9f, 0.6f, 0.3f, std::clamp((25.0f - r) / 5.0f, 0.0f, 1.0f)};
        });
        std::vector<uint8_t> drawn[2];
        for (int i = 0; i < 2; ++i) {
            RehearsedEffect& effect = i == 0 ? cold : warm;
            effect.SetHostTime(frame / 30.0);
            ASSERT_EQ(surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }),
                      ffgl::kSuccess);
            drawn[i] = surface.ReadOutput();
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << "frame " << frame;
    }
    warm.DeinstantiateGL();
    cold.DeinstantiateGL();
}

} // namespace
