// Body physics on the field grid: one step against the formulas worked out by hand, the
// spring's ringing against a step-by-step reference, the one-draw program against the
// literal two-draw one, and whole frames of a moving keyed body.

#include "effect/velm_vantile.h"
#include "framework/field_grid.h"
#include "framework/pass_draw.h"
#include "framework/passes/physics.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <memory>
#include <random>

namespace {

using Vec4 = std::array<float, 4>;

constexpr int kGridHeight = 24;
constexpr float kStiffness = 101.0f;
constexpr float kDamping = 7.0349129f;

// What an RGBA16F target stores of a float.
float Half(float value) {
    return static_cast<float>(static_cast<_Float16>(value));
}

void Fill(const RenderTarget& target, const Vec4& value) {
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target.Framebuffer());
    glClearBufferfv(GL_COLOR, 0, value.data());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(previous));
}

void Upload(const RenderTarget& target, const std::vector<float>& rgba) {
    glBindTexture(GL_TEXTURE_2D, target.Texture());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, target.Width(), target.Height(), GL_RGBA, GL_FLOAT,
                    rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

Vec4 TexelOf(const std::vector<float>& pixels, int width, int x, int y) {
    const size_t at =
        (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

// The stage with its one-draw program, and the literal two-draw program, with a mask field of
// their own.
class PhysicsTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(physics.physicsProgram.Compile(shaders::kPassVertex, shaders::kPhysics));
        std::string literal = shaders::kPhysics;
        literal.insert(literal.find('\n') + 1, "#define PHYS_LITERAL 1\n");
        ASSERT_TRUE(reference.Compile(shaders::kPassVertex, literal));
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(maskField.Allocate(kFieldWidth, kGridHeight, GL_RGBA16F));
        ASSERT_TRUE(physics.Setup(kGridHeight));
    }
    void TearDown() override {
        physics.Release();
        maskField.Release();
        physics.physicsProgram.Release();
        reference.Release();
        quad.Release();
        GlTest::TearDown();
    }

    // Seeds this frame's mask field and the current physics state, warm or not.
    void Seed(const Vec4& field, const Vec4& phys, const Vec4& spring, bool warm) {
        Fill(maskField, field);
        Fill(physics.physPair[physics.physIndex], phys);
        Fill(physics.springPair[physics.physIndex], spring);
        physics.physWarm = warm ? 0 : 2;
    }

    void Step(float dt, float inertia) { physics.Run(quad, {maskField.Texture(), dt, inertia}); }

    // The literal program's two draws into the same targets the fast one would write.
    void ReferenceStep(float dt, float inertia) {
        const int current = physics.physIndex;
        const float texel[2] = {1.0f / kFieldWidth, 1.0f / kGridHeight};
        for (int stage = 0; stage < 2; ++stage) {
            const RenderTarget& target =
                stage == 0 ? physics.springPair[1 - current] : physics.physPair[1 - current];
            DrawPass(target, reference, quad,
                     {{0, "fieldTex", maskField.Texture()},
                      {1, "physTex", physics.physPair[current].Texture()},
                      {2, "physVTex", physics.springPair[current].Texture()}},
                     [&](ShaderProgram& p) {
                         glUniform2fv(p.FindUniform("fieldTexel"), 1, texel);
                         glUniform1f(p.FindUniform("dt"), dt);
                         glUniform1f(p.FindUniform("warm"), physics.physWarm < 1 ? 1.0f : 0.0f);
                         glUniform1f(p.FindUniform("inertia"), inertia);
                         glUniform1f(p.FindUniform("stage"), static_cast<float>(stage));
                     });
        }
        physics.physIndex = 1 - current;
        if (physics.physWarm > 0) {
            --physics.physWarm;
        }
    }

    std::vector<float> Phys() const {
        return ReadTextureFloats(physics.physPair[physics.physIndex].Texture(), kFieldWidth,
                                 kGridHeight);
    }
    std::vector<float> Spring() const {
        return ReadTextureFloats(physics.springPair[physics.physIndex].Texture(), kFieldWidth,
                                 kGridHeight);
    }

    ShaderProgram reference;
    ScreenQuad quad;
    RenderTarget maskField;
    BodyPhysics physics;
};

// One step on uniform fields, where the flow sees no gradient and every neighbour equals the
// texel itself, so the step reduces to the decay, the spring and the clamps.
struct StepCase {
    const char* name;
    Vec4 field;  // this frame's mask field: r mask, g soft mask, b, a luma
    Vec4 phys;   // body velocity, displacement
    Vec4 spring; // spring velocity, last signal
    float dt;
    float inertia;
    bool warm;
};

struct StepResult {
    Vec4 spring;
    Vec4 phys;
};

StepResult ExpectedStep(const StepCase& c) {
    auto smoothstep = [](float a, float b, float x) {
        const float t = std::clamp((x - a) / (b - a), 0.0f, 1.0f);
        return t * t * (3.0f - 2.0f * t);
    };
    const float warm = c.warm ? 1.0f : 0.0f;
    const float inside = smoothstep(0.3f, 0.7f, c.field[1]);
    const float keep = std::exp(-c.dt * (4.0f + (1.5f - 4.0f) * inside));
    StepResult result;
    for (size_t axis = 0; axis < 2; ++axis) {
        const float previous = c.phys[axis];
        const float vel = previous * keep * warm;
        const float acc = std::clamp((vel - previous) / c.dt, -6.0f, 6.0f);
        const float sv = c.spring[axis] + (-kStiffness * c.phys[2 + axis] -
                                           kDamping * c.spring[axis] - acc * 3.0f * c.inertia) *
                                              c.dt;
        const float d = std::clamp(c.phys[2 + axis] + sv * c.dt, -0.08f, 0.08f);
        result.spring[axis] = sv * warm;
        result.phys[axis] = vel;
        result.phys[2 + axis] = d * warm;
    }
    result.spring[2] = c.field[1];
    result.spring[3] = c.field[3];
    return result;
}

class PhysicsStepTest : public PhysicsTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(PhysicsStepTest, MatchesTheFormulas) {
    const StepCase& c = GetParam();
    Seed(c.field, c.phys, c.spring, c.warm);
    Step(c.dt, c.inertia);
    const StepResult expected = ExpectedStep(c);
    const Vec4 spring = TexelOf(Spring(), kFieldWidth, 240, kGridHeight / 2);
    const Vec4 phys = TexelOf(Phys(), kFieldWidth, 240, kGridHeight / 2);
    for (size_t k = 0; k < 4; ++k) {
        // Stored as half floats: 2^-11 relative, doubled for the float arithmetic before it.
        EXPECT_NEAR(spring[k], expected.spring[k], std::abs(expected.spring[k]) / 1024 + 1e-6)
            << "spring channel " << k;
        EXPECT_NEAR(phys[k], expected.phys[k], std::abs(expected.phys[k]) / 1024 + 1e-6)
            << "physField channel " << k;
    }
}

// Values exactly representable as half floats, so the seeds are what the targets hold.
constexpr Vec4 kInside = {1.0f, 1.0f, 1.0f, 0.5f};
constexpr Vec4 kOutside = {0.0f, 0.0f, 0.0f, 0.25f};
constexpr Vec4 kMoving = {0.5f, -0.25f, 0.03125f, -0.015625f};
constexpr Vec4 kRinging = {0.125f, 0.25f, 0.5f, 0.625f};

INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsStepTest,
    ::testing::Values(
        StepCase{"WarmUpWritesZeros", kInside, kMoving, kRinging, 1.0f / 60, 1.0f, false},
        StepCase{"KeepInside", kInside, kMoving, kRinging, 1.0f / 60, 1.0f, true},
        StepCase{"KeepOutside", kOutside, kMoving, kRinging, 1.0f / 60, 1.0f, true},
        StepCase{"KeepAtTheLongestInterval", kInside, kMoving, kRinging, 1.0f / 15, 1.0f, true},
        StepCase{"NoExcitationAtInertiaZero", kOutside, kMoving, kRinging, 1.0f / 60, 0.0f, true},
        StepCase{"InertiaTwoDoublesIt", kOutside, kMoving, kRinging, 1.0f / 60, 2.0f, true},
        StepCase{"AccelerationClamp", kOutside, Vec4{3.0f, -3.0f, 0.0f, 0.0f},
                 Vec4{0.0f, 0.0f, 0.5f, 0.5f}, 1.0f / 60, 1.0f, true},
        StepCase{"DisplacementClamp", kInside, Vec4{0.0f, 0.0f, 0.078125f, -0.078125f},
                 Vec4{4.0f, -4.0f, 1.0f, 0.5f}, 1.0f / 15, 1.0f, true}),
    [](const auto& test) { return std::string(test.param.name); });

// A still picture and a seeded displacement: the spring rings and settles. The reference
// steps the same formulas on the CPU, rounding the state to half floats as the targets do,
// so the first sign change, the trough and every value agree; a different stiffness,
// damping or update order would not.
class SpringRingingTest : public PhysicsTest, public ::testing::WithParamInterface<float> {};

TEST_P(SpringRingingTest, FollowsTheDampedSpring) {
    const float dt = GetParam();
    const float seed = 0.0625f;
    Seed(kInside, {0.0f, 0.0f, seed, 0.0f}, {0.0f, 0.0f, 1.0f, 0.5f}, true);
    float d = seed;
    float v = 0.0f;
    int cpuSignChange = -1, gpuSignChange = -1, cpuTrough = -1, gpuTrough = -1;
    float cpuLowest = 0.0f, gpuLowest = 0.0f;
    for (int frame = 0; frame < 60; ++frame) {
        const float sv = v + (-kStiffness * d - kDamping * v) * dt;
        d = Half(std::clamp(d + sv * dt, -0.08f, 0.08f));
        v = Half(sv);
        Step(dt, 1.0f);
        const float gpu = TexelOf(Phys(), kFieldWidth, 100, kGridHeight / 2)[2];
        ASSERT_TRUE(std::isfinite(gpu)) << "frame " << frame;
        EXPECT_LE(std::abs(gpu), 0.08f);
        EXPECT_NEAR(gpu, d, 2e-4f) << "frame " << frame;
        if (cpuSignChange < 0 && d < 0.0f) {
            cpuSignChange = frame;
        }
        if (gpuSignChange < 0 && gpu < 0.0f) {
            gpuSignChange = frame;
        }
        if (d < cpuLowest) {
            cpuLowest = d;
            cpuTrough = frame;
        }
        if (gpu < gpuLowest) {
            gpuLowest = gpu;
            gpuTrough = frame;
        }
    }
    EXPECT_GT(cpuSignChange, 0);
    EXPECT_EQ(gpuSignChange, cpuSignChange);
    EXPECT_EQ(gpuTrough, cpuTrough);
    EXPECT_LT(gpuLowest, -0.01f) << "a damping ratio of 0.35 overshoots visibly";
}

INSTANTIATE_TEST_SUITE_P(Intervals, SpringRingingTest, ::testing::Values(1.0f / 60, 1.0f / 15),
                         [](const auto& test) {
                             return test.param > 0.05f ? std::string("Slowest")
                                                       : std::string("SixtyPerSecond");
                         });

// Random fields with structure at every scale: the one-draw program gives what the literal
// two-draw program gives, up to the rounding of its hand-made filtering.
TEST_F(PhysicsTest, OneDrawEqualsTheLiteralProgram) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> signedUnit(-1.0f, 1.0f);
    auto fieldOf = [&](float offset) {
        std::vector<float> pixels(static_cast<size_t>(kFieldWidth) * kGridHeight * 4);
        for (int y = 0; y < kGridHeight; ++y) {
            for (int x = 0; x < kFieldWidth; ++x) {
                const float blob =
                    0.5f + 0.5f * std::sin((x + offset) * 0.13f) * std::cos(y * 0.4f);
                float* texel =
                    &pixels[(static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4];
                texel[0] = blob;
                texel[1] = std::clamp(blob + 0.1f * signedUnit(random), 0.0f, 1.0f);
                texel[2] = blob;
                texel[3] = unit(random);
            }
        }
        return pixels;
    };
    std::vector<float> phys(static_cast<size_t>(kFieldWidth) * kGridHeight * 4);
    std::vector<float> spring = fieldOf(3.0f);
    for (size_t i = 0; i < phys.size(); i += 4) {
        phys[i] = 0.3f * signedUnit(random);
        phys[i + 1] = 0.3f * signedUnit(random);
        phys[i + 2] = 0.05f * signedUnit(random);
        phys[i + 3] = 0.05f * signedUnit(random);
        spring[i] = signedUnit(random);
        spring[i + 1] = signedUnit(random);
    }
    const std::vector<float> field = fieldOf(0.0f);

    std::vector<float> results[2][2];
    for (int variant = 0; variant < 2; ++variant) {
        physics.physIndex = 0;
        physics.physWarm = 0;
        Upload(maskField, field);
        Upload(physics.physPair[0], phys);
        Upload(physics.springPair[0], spring);
        if (variant == 0) {
            Step(1.0f / 60, 1.0f);
        } else {
            ReferenceStep(1.0f / 60, 1.0f);
        }
        results[variant][0] = Spring();
        results[variant][1] = Phys();
    }
    for (int output = 0; output < 2; ++output) {
        float worst = 0.0f;
        for (size_t i = 0; i < results[0][output].size(); ++i) {
            const float a = results[0][output][i];
            const float b = results[1][output][i];
            ASSERT_TRUE(std::isfinite(a));
            worst = std::max(worst, std::abs(a - b) / (std::abs(b) + 0.05f));
        }
        // Half-float storage rounds to 2^-11; a few of those where the flow solve amplifies the
        // difference between sampling by hand and by the filter.
        EXPECT_LT(worst, 0.01f) << (output == 0 ? "spring state" : "physField");
    }
}

// Non-finite values never reach the targets: the writers map them to zero.
TEST_F(PhysicsTest, NonFiniteInputsWriteZeros) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Seed(kInside, {nan, inf, -inf, nan}, {inf, nan, 1.0f, 0.5f}, true);
    Step(1.0f / 60, 1.0f);
    for (const std::vector<float>& pixels : {Phys(), Spring()}) {
        for (float value : pixels) {
            ASSERT_TRUE(std::isfinite(value));
        }
    }
}

// Whole frames of a soft-edged keyed disc: the flow finds its motion where it has an edge
// to follow, the body velocity has the sign of the motion at the leading edge and hardly
// any across it, and once the disc stands still everything settles to zero.
class MovingBodyTest : public GlTest {
  protected:
    static constexpr int kPictureWidth = 480; // one picture pixel per field texel
    static constexpr int kPictureHeight = 270;

    void SetUp() override {
        GlTest::SetUp();
        // A small output keeps the main pass cheap; the field grid follows its aspect only.
        surface = std::make_unique<hostkit::HostSurface>(160, 90, kPictureWidth, kPictureHeight);
        ASSERT_TRUE(effect.InstantiateGL({0, 0, 160, 90}));
        effect.FindParam("Scope")->SetValue(1.0f); // "Person": the disc's alpha is the body
        effect.FindParam("Mix")->SetValue(0.0f);
    }
    void TearDown() override {
        effect.DeinstantiateGL();
        surface.reset();
        GlTest::TearDown();
    }

    // The disc at (cx, cy) in picture pixels, radius 45, with a soft alpha edge; the host
    // time advances by dt.
    void Frame(float cx, float cy, double dt = 1.0 / 60.0) {
        surface->SetPicture([&](int x, int y) {
            const float r = std::hypot(x - cx, y - cy);
            const float a = std::clamp((50.0f - r) / 10.0f, 0.0f, 1.0f);
            return std::array<float, 4>{0.8f, 0.6f, 0.5f, a};
        });
        effect.SetHostTime(time);
        time += dt;
        ASSERT_EQ(surface->Run([&] { return effect.ProcessFrame(*surface->FrameRecord()); }),
                  ffgl::kSuccess);
    }
    // physField at a picture position.
    Vec4 PhysAt(float px, float py) const {
        const FieldGrid& grid = effect.Fields();
        const std::vector<float> phys =
            ReadTextureFloats(grid.physics.PhysField().Texture(), kFieldWidth, grid.height);
        const int x = static_cast<int>(px / kPictureWidth * kFieldWidth);
        const int y = static_cast<int>(py / kPictureHeight * grid.height);
        return TexelOf(phys, kFieldWidth, x, y);
    }

    Velm_Vantile effect;
    std::unique_ptr<hostkit::HostSurface> surface;
    double time = 0.0;
};

TEST_F(MovingBodyTest, VelocityFollowsTheMotionAndSettles) {
    constexpr float kStep = 2.0f; // pixels per frame: 0.25 of the width per second
    float cx = 150.0f;
    const float cy = 135.0f;
    for (int frame = 0; frame < 24; ++frame, cx += kStep) {
        Frame(cx, cy);
    }
    const Vec4 right = PhysAt(cx + 47.0f, cy);
    EXPECT_GT(right[0], 0.05f) << "moving right";
    EXPECT_LT(std::abs(right[1]), std::abs(right[0]) * 0.3f) << "little across the motion";

    float cyMoving = cy;
    for (int frame = 0; frame < 24; ++frame, cyMoving += kStep) {
        Frame(cx, cyMoving);
    }
    const Vec4 top = PhysAt(cx, cyMoving + 47.0f);
    EXPECT_GT(top[1], 0.05f) << "moving up";
    EXPECT_LT(std::abs(top[0]), std::abs(top[1]) * 0.3f);

    // Four seconds of stillness, in the longest steps the physics takes.
    for (int frame = 0; frame < 60; ++frame) {
        Frame(cx, cyMoving, 1.0 / 15.0);
    }
    for (const Vec4& settled : {PhysAt(cx, cyMoving), PhysAt(cx, cyMoving + 47.0f)}) {
        for (size_t k = 0; k < 4; ++k) {
            EXPECT_NEAR(settled[k], 0.0f, 2e-3f) << "channel " << k;
        }
    }
}

} // namespace
