// The input stage: the stabiliser's held alpha and colour against the formula, when the
// stage runs and what every later pass samples, its sizes, the reveal trail's counting and
// decay, the wrapper's motion reveal, and failures on the way.

#include "effect/velm_vantile.h"
#include "framework/frame_samplers.h"
#include "framework/fx_base.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_faults.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <memory>

namespace {

using Rgba = std::array<float, 4>;

// An effect for these tests only: it registers no "Motion_Sens" of its own, so the framework
// adds the motion parameters and switches the reveal on. Its body is a constant green, so the
// reveal's mix with the source is plain to see.
class RevealEffect : public FXBase {
  public:
    RevealEffect() {
        FinishConstruction("void main() { fragColor = vec4( 0.0, 1.0, 0.0, 1.0 ); }", false, 0, 2);
    }
};

float Byte(float value) {
    return std::round(value * 255.0f) / 255.0f;
}

float SmoothStep(float a, float b, float x) {
    const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Frames through an effect in-process, with the host time stepping by dt.
template <typename Effect> class StageFixture : public GlTest {
  protected:
    void Start(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
               int allocatedWidth = 0, int allocatedHeight = 0) {
        surface =
            std::make_unique<hostkit::HostSurface>(outputWidth, outputHeight, pictureWidth,
                                                   pictureHeight, allocatedWidth, allocatedHeight);
        const ffgl::Viewport viewport{0, 0, static_cast<uint32_t>(outputWidth),
                                      static_cast<uint32_t>(outputHeight)};
        ASSERT_TRUE(effect.InstantiateGL(viewport));
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }
    void Set(const char* name, float value) { effect.FindParam(name)->SetValue(value); }
    void Frame(double dt = 1.0 / 60.0) {
        effect.SetHostTime(time);
        time += dt;
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
    }
    void Fill(const Rgba& straight) {
        surface->SetPicture([&](int, int) { return straight; });
    }
    // The stabilised copy's texel at the centre, premultiplied.
    Rgba Held() const {
        const InputStage& stage = effect.Input();
        const RenderTarget& held = stage.stabPair.Current();
        const std::vector<float> texels =
            ReadTextureFloats(held.Texture(), held.Width(), held.Height());
        const size_t width = static_cast<size_t>(held.Width());
        const size_t at = (static_cast<size_t>(held.Height() / 2) * width + width / 2) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
    bool UsesHeldCopy() const {
        const InputStage& stage = effect.Input();
        return stage.stabPair.Current().Exists() &&
               effect.FrameInputTexture() == stage.stabPair.Current().Texture();
    }

    Effect effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    double time = 0.0;
};

class StabiliserTest : public StageFixture<Velm_Vantile> {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Start(64, 36, 64, 36);
        Set("Scope", 1.0f); // "Person"
        Set("Edge_Smooth", 0.8f);
    }
};

struct HoldCase {
    const char* name;
    float alpha; // from an alpha of 1 to this
    double dt;
};

class StabiliserHold : public StabiliserTest, public ::testing::WithParamInterface<HoldCase> {};

TEST_P(StabiliserHold, AlphaFollowsAtTheHoldRate) {
    const HoldCase& c = GetParam();
    Fill({0.5f, 0.25f, 0.75f, 1.0f});
    for (int frame = 0; frame < 4; ++frame) {
        Frame(c.dt); // past the warm-up, at this frame rate
    }
    Fill({0.5f, 0.25f, 0.75f, c.alpha});
    Frame(c.dt);
    const float current = Byte(c.alpha);
    const float amin = 1.0f - std::pow(0.72f, 60.0f * static_cast<float>(c.dt));
    const float k = std::clamp(amin + SmoothStep(0.1f, 0.45f, 1.0f - current), 0.0f, 1.0f);
    const float held = 1.0f + (current - 1.0f) * k;
    EXPECT_NEAR(Held()[3], held, 1.0f / 255);
}

INSTANTIATE_TEST_SUITE_P(Cases, StabiliserHold,
                         ::testing::Values(HoldCase{"To09", 0.9f, 1.0 / 60},
                                           HoldCase{"To08", 0.8f, 1.0 / 60},
                                           HoldCase{"To05", 0.5f, 1.0 / 60},
                                           HoldCase{"To0", 0.0f, 1.0 / 60},
                                           HoldCase{"To09AtThirtyPerSecond", 0.9f, 1.0 / 30}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(StabiliserTest, WarmUpPassesAlphaThroughTwice) {
    Set("Edge_Smooth", 0.0f);
    Fill({0.5f, 0.5f, 0.5f, 1.0f});
    Frame();
    EXPECT_FALSE(effect.Input().inputPassActive);
    Set("Edge_Smooth", 0.8f);
    const float alphas[] = {0.9f, 0.8f, 0.9f};
    for (int frame = 0; frame < 3; ++frame) {
        Fill({0.5f, 0.5f, 0.5f, alphas[frame]});
        Frame();
        if (frame < 2) {
            EXPECT_NEAR(Held()[3], Byte(alphas[frame]), 1.0f / 255) << "frame " << frame;
        } else {
            EXPECT_GT(std::abs(Held()[3] - Byte(alphas[frame])), 0.05f) << "held from here";
        }
    }
}

// Where the current alpha is 0.02 or less, the colour is the last frame's, under the held
// alpha, and the current (green) colour does not show.
TEST_F(StabiliserTest, NearlyTransparentPixelKeepsItsLastColour) {
    Fill({0.8f, 0.4f, 0.2f, 0.1f});
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
    }
    const Rgba before = Held();
    Fill({0.0f, 1.0f, 0.0f, 5.0f / 255});
    Frame();
    const float current = 5.0f / 255;
    const float k = std::clamp(0.28f + SmoothStep(0.1f, 0.45f, before[3] - current), 0.0f, 1.0f);
    const float alpha = before[3] + (current - before[3]) * k;
    const Rgba after = Held();
    EXPECT_NEAR(after[3], alpha, 1.0f / 255);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_NEAR(after[c], before[c] / before[3] * alpha, 1.5f / 255) << "channel " << c;
    }
}

// A new pair starts cleared: where the first frame is all but transparent, the warm-up takes
// the colour from the other target, which holds nothing yet, whatever its memory held.
TEST_F(StabiliserTest, ANewPairStartsClear) {
    Fill({0.0f, 1.0f, 0.0f, 1.0f / 255});
    {
        GlFaults faults;
        faults.DirtyNewTargets();
        Frame();
    }
    const Rgba held = Held();
    EXPECT_EQ(held[3], 1.0f / 255);
    for (size_t c = 0; c < 3; ++c) {
        EXPECT_EQ(held[c], 0.0f) << "channel " << c;
    }
}

TEST_F(StabiliserTest, OpaqueStillInputComesOutUnchanged) {
    surface->SetPicture([](int x, int y) {
        return Rgba{(x * 7 % 64) / 63.0f, (y * 5 % 36) / 35.0f, ((x + y) % 9) / 8.0f, 1.0f};
    });
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
    }
    const InputStage& stage = effect.Input();
    const RenderTarget& held = stage.stabPair.Current();
    const std::vector<float> copy = ReadTextureFloats(held.Texture(), 64, 36);
    const std::vector<float> input = ReadTextureFloats(surface->InputTexture(), 64, 36);
    for (size_t i = 0; i < copy.size(); ++i) {
        ASSERT_NEAR(copy[i], input[i], 1.0f / 255 + 1e-6f) << "component " << i;
    }
}

struct GatingCase {
    const char* name;
    float scope; // 0 "Full Frame", 1 "Person"
    float edgeSmooth;
    bool held;
};

class StabiliserGating : public StabiliserTest, public ::testing::WithParamInterface<GatingCase> {};

TEST_P(StabiliserGating, DecidesWhatEveryPassSamples) {
    const GatingCase& c = GetParam();
    Set("Scope", c.scope);
    Set("Edge_Smooth", c.edgeSmooth);
    Fill({0.5f, 0.5f, 0.5f, 1.0f});
    Frame();
    EXPECT_EQ(effect.Input().inputPassActive, c.held);
    EXPECT_EQ(UsesHeldCopy(), c.held);
    if (!c.held) {
        EXPECT_EQ(effect.FrameInputTexture(), surface->InputTexture());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StabiliserGating,
                         ::testing::Values(GatingCase{"FullFrame", 0.0f, 0.8f, false},
                                           GatingCase{"EdgeSmoothZero", 1.0f, 0.0f, false},
                                           GatingCase{"EdgeSmoothAtItsFloor", 1.0f, 0.001f, false},
                                           GatingCase{"PersonHolds", 1.0f, 0.8f, true},
                                           GatingCase{"NotANumberIsTheFallback", 1.0f, NAN, true}),
                         [](const auto& test) { return std::string(test.param.name); });

struct SizeCase {
    const char* name;
    int output[2], picture[2], allocated[2];
    float renderScale; // option index
    int stabSize[2];
};

class StabiliserSize : public StageFixture<Velm_Vantile>,
                       public ::testing::WithParamInterface<SizeCase> {};

TEST_P(StabiliserSize, FollowsTheAllocatedTextureCappedByTheRenderSize) {
    const SizeCase& c = GetParam();
    Start(c.output[0], c.output[1], c.picture[0], c.picture[1], c.allocated[0], c.allocated[1]);
    Set("Scope", 1.0f);
    Set("Mix", 0.0f);
    Set("Render_Scale", c.renderScale);
    Fill({0.3f, 0.6f, 0.9f, 1.0f});
    Frame();
    EXPECT_EQ(effect.Input().stabSize[0], c.stabSize[0]);
    EXPECT_EQ(effect.Input().stabSize[1], c.stabSize[1]);
    EXPECT_TRUE(UsesHeldCopy());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StabiliserSize,
    ::testing::Values(
        SizeCase{"PaddedTexture", {1920, 1080}, {1920, 1080}, {1920, 1088}, 1.0f, {1920, 1088}},
        SizeCase{"HalfScale", {1920, 1080}, {1920, 1080}, {1920, 1080}, 3.0f, {960, 540}},
        SizeCase{
            "SmallInputUnderHalfScale", {1920, 1080}, {640, 360}, {640, 360}, 3.0f, {640, 360}}),
    [](const auto& test) { return std::string(test.param.name); });

class RevealTest : public StageFixture<RevealEffect> {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        Start(96, 54, 96, 54);
        Set("Motion_Mode", 1.0f);
        Set("Motion", 1.0f);
    }
};

// With the reveal requested the input pass runs under "Full Frame" too, and a change of the
// render scale reallocates the copy, releases the trail and restarts both warm-ups.
TEST_F(RevealTest, RevealRunsTheInputPassAndRestartsOnAResize) {
    ASSERT_LT(effect.GetParamValue("Scope", 1.0f), 0.5f) << "this effect's scope is Full Frame";
    Fill({0.2f, 0.4f, 0.6f, 1.0f});
    for (int frame = 0; frame < 4; ++frame) {
        Frame();
    }
    EXPECT_TRUE(UsesHeldCopy());
    EXPECT_TRUE(effect.Input().revealPair[0].Exists());
    EXPECT_EQ(effect.Input().revealWarm, 0);

    Set("Render_Scale", 3.0f); // "50%"
    Frame();
    EXPECT_EQ(effect.Input().stabSize[0], 48);
    EXPECT_EQ(effect.Input().stabWarm, 1) << "restarted at 2, one frame drawn";
    EXPECT_EQ(effect.Input().revealWarm, 1);
    EXPECT_EQ(effect.Input().revealPair[0].Width(), 48) << "made anew at the new size";
}

// Failures on the way: a second target that cannot be made leaves no half pair and the
// host's texture in use, and is tried again on the next frame; a reveal program that does
// not compile at instantiation leaves the reveal off, while the stabiliser goes on.
TEST_F(RevealTest, FailuresUseTheHostTextureAndRecoverAsTheyShould) {
    Fill({0.2f, 0.4f, 0.6f, 1.0f});
    Frame();                   // the field grid exists from here on
    Set("Render_Scale", 3.0f); // a new size: the copy is made again
    {
        GlFaults faults;
        faults.FailFramebufferCheck(2); // the copy's second target
        Frame();
    }
    EXPECT_FALSE(effect.Input().stabPair[0].Exists());
    EXPECT_FALSE(effect.Input().stabPair[1].Exists());
    EXPECT_EQ(effect.Input().stabSize[0], 0) << "the size stays unset";
    EXPECT_EQ(effect.FrameInputTexture(), surface->InputTexture());
    Frame();
    EXPECT_TRUE(UsesHeldCopy()) << "tried again";

    effect.ReleaseGpu();
    {
        GlFaults faults;
        faults.FailShadersContaining("uniform sampler2D histTex");
        testing::internal::CaptureStdout();
        ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess) << "an effect starts without its reveal";
        testing::internal::GetCapturedStdout();
    }
    Frame();
    EXPECT_FALSE(effect.Input().revealPair[0].Exists());
    EXPECT_TRUE(UsesHeldCopy()) << "the stabiliser still runs";
    effect.ReleaseGpu();
    ASSERT_EQ(effect.InitGpu(), ffgl::kSuccess);
    Frame();
    EXPECT_TRUE(effect.Input().revealPair[0].Exists());
}

// The reveal trail program on its own, over 9 x 9 pictures: which pixels count as changed,
// how many of them make motion, and how the trail decays.
class RevealTrailTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(program.Compile(shaders::kPassVertex, shaders::kReveal));
    }
    void TearDown() override {
        program.Release();
        GlTest::TearDown();
    }

    // r and g of the centre texel for the given current and previous pictures (RGBA8,
    // premultiplied, 81 pixels) and a trail of `history` everywhere.
    std::array<float, 2> Centre(const std::vector<uint8_t>& current,
                                const std::vector<uint8_t>& previous, uint8_t history, float thr,
                                float decay) {
        const std::vector<uint8_t> trail(81 * 4, history);
        const TestTexture cur(9, 9, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, current.data());
        const TestTexture prev(9, 9, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, previous.data());
        const TestTexture hist(9, 9, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, trail.data());
        FloatCanvas canvas(9, 9);
        canvas.Draw(program, [&] {
            const GLuint textures[3] = {cur.Name(), prev.Name(), hist.Name()};
            const char* samplers[3] = {"curTex", "prevTex", "histTex"};
            for (int unit = 2; unit >= 0; --unit) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, textures[unit]);
                glUniform1i(program.FindUniform(samplers[unit]), unit);
            }
            glUniform2f(program.FindUniform("texel"), 1.0f / 9, 1.0f / 9);
            glUniform1f(program.FindUniform("thr"), thr);
            glUniform1f(program.FindUniform("decay"), decay);
            glUniform1f(program.FindUniform("warm"), 1.0f);
        });
        for (int unit = 2; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        const std::vector<float> out = canvas.Read();
        const size_t at = (4 * 9 + 4) * 4;
        return {out[at], out[at + 1]};
    }

    static std::vector<uint8_t> Grey(uint8_t level, uint8_t alpha = 255) {
        std::vector<uint8_t> pixels(81 * 4, level);
        for (size_t i = 3; i < pixels.size(); i += 4) {
            pixels[i] = alpha;
        }
        return pixels;
    }
    // `count` pixels of the centre's 3 x 3 neighbourhood set to the given premultiplied grey.
    static std::vector<uint8_t> WithChanged(std::vector<uint8_t> pixels, int count, uint8_t level,
                                            uint8_t alpha = 255) {
        for (int n = 0; n < count; ++n) {
            const int x = 3 + n % 3;
            const int y = 3 + n / 3;
            uint8_t* texel = &pixels[(static_cast<size_t>(y) * 9 + static_cast<size_t>(x)) * 4];
            texel[0] = texel[1] = texel[2] = level;
            texel[3] = alpha;
        }
        return pixels;
    }

    ShaderProgram program;
    static constexpr float kThreshold = 0.14f - 0.11f * 0.6f; // "Motion_Sens" 0.6: 0.074
};

TEST_F(RevealTrailTest, ThreeByThreeCountMakesMotion) {
    const std::vector<uint8_t> still = Grey(100);
    for (int count : {2, 4, 5}) {
        SCOPED_TRACE(testing::Message() << count << " changed");
        const auto centre = Centre(WithChanged(still, count, 140), still, 0, kThreshold, 0.9f);
        const float raw = SmoothStep(2.5f, 5.0f, static_cast<float>(count));
        EXPECT_NEAR(centre[1], raw, 1.0f / 255 + 1e-3f) << "raw change";
        EXPECT_NEAR(centre[0], raw, 1.0f / 255 + 1e-3f) << "the trail takes it";
    }
    EXPECT_NEAR(SmoothStep(2.5f, 5.0f, 4.0f), 0.648f, 1e-3f);
}

TEST_F(RevealTrailTest, ThresholdsForLumaAndAlpha) {
    struct Case {
        const char* name;
        uint8_t level, alpha; // the changed pixels now
        uint8_t before, alphaBefore;
        bool changed;
    };
    // 20/255 of luma is above 0.074, 18/255 below; alpha counts 0.8 of its change: 24/255
    // above, 22/255 below. Black pixels change alpha without changing luma.
    const Case cases[] = {{"luma above", 120, 255, 100, 255, true},
                          {"luma below", 118, 255, 100, 255, false},
                          {"alpha above", 0, 255, 0, 231, true},
                          {"alpha below", 0, 255, 0, 233, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> before = Grey(c.before, c.alphaBefore);
        const auto centre =
            Centre(WithChanged(before, 9, c.level, c.alpha), before, 0, kThreshold, 0.9f);
        EXPECT_EQ(centre[1] > 0.5f, c.changed);
    }
}

TEST_F(RevealTrailTest, TrailDecays) {
    const std::vector<uint8_t> still = Grey(100);
    const auto centre = Centre(still, still, 200, kThreshold, 0.8f);
    EXPECT_NEAR(centre[1], 0.0f, 1e-6f);
    EXPECT_NEAR(centre[0], 200.0f / 255 * 0.8f, 1.0f / 255);
}

// The wrapper's motion reveal, through the test effect's own program: the plain source where
// the reveal field is still, the body where it moves, half of each at "Motion" 0.5, and the
// body everywhere while "Motion_Mode" is off.
TEST_F(RevealTrailTest, WrapperShowsTheBodyWhereThePictureMoves) {
    const RevealEffect effect;
    ShaderProgram main;
    ASSERT_TRUE(main.Compile(shaders::kEffectVertex, effect.MainFragmentText()));
    const std::vector<uint8_t> red = [] {
        std::vector<uint8_t> pixels(16 * 16 * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            pixels[i] = 255;
            pixels[i + 3] = 255;
        }
        return pixels;
    }();
    std::vector<uint8_t> reveal(16 * 16 * 4, 0); // still on the left half, moving on the right
    for (int y = 0; y < 16; ++y) {
        for (int x = 8; x < 16; ++x) {
            reveal[(static_cast<size_t>(y) * 16 + static_cast<size_t>(x)) * 4] = 255;
        }
    }
    const TestTexture input(16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
    const TestTexture field(16, 16, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, reveal.data());
    struct Case {
        const char* name;
        float mode, motion;
        float stillGreen, movingGreen;
    };
    const Case cases[] = {{"reveal", 1.0f, 1.0f, 0.0f, 1.0f},
                          {"half the motion", 1.0f, 0.5f, 0.5f, 1.0f},
                          {"no motion mode", 0.0f, 1.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FloatCanvas canvas(16, 16);
        {
            ScopedTextureUnits units;
            canvas.Draw(main, [&] {
                glUniform1f(main.FindUniform("Motion_Mode"), c.mode);
                glUniform1f(main.FindUniform("Motion"), c.motion);
                glUniform1f(main.FindUniform("Inertia"), 0.0f);
                glUniform2f(main.FindUniform("maxUV"), 1.0f, 1.0f);
                glUniform2f(main.FindUniform("resolution"), 16.0f, 16.0f);
                BindFrameSampler(main, units, frame_sampler::kRevealField, field.Name());
                BindFrameSampler(main, units, frame_sampler::kInput, input.Name());
            });
        }
        const std::vector<float> out = canvas.Read();
        const size_t still = (8 * 16 + 2) * 4;
        const size_t moving = (8 * 16 + 13) * 4;
        EXPECT_NEAR(out[still + 1], c.stillGreen, 1e-5f);
        EXPECT_NEAR(out[still], 1.0f - c.stillGreen, 1e-5f) << "the red source";
        EXPECT_NEAR(out[moving + 1], c.movingGreen, 1e-5f);
    }
    main.Release();
}

} // namespace
