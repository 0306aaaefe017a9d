// The main wrapper's finishing stages: the inertia ride, seen through an effect whose body
// shows the position it samples, and Studio 3D relighting.

#include "effect/velm_vantile.h"
#include "framework/frame_samplers.h"
#include "framework/fx_base.h"
#include "framework/main_variants.h"
#include "framework/pass_draw.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "hostkit/host_surface.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using Vec4 = std::array<float, 4>;

constexpr int kWidth = 64;
constexpr int kHeight = 36;
constexpr int kFieldHeight = 270; // the grid of a 16:9 output

// An effect for these tests only: its body shows the picture position it samples, so the
// ride's displacement reads straight off its output.
class UvProbeEffect : public FXBase {
  public:
    UvProbeEffect() {
        FinishConstruction("void main() { fragColor = vec4( i_uv / maxUV, 0.0, 1.0 ); }", true, 0,
                           2);
    }
};

// An RGBA32F texture of the field grid's size whose every texel is value(u, v) at its centre.
template <typename F> TestTexture FieldTexture(F value) {
    std::vector<float> pixels(static_cast<size_t>(kFieldWidth) * kFieldHeight * 4);
    for (int y = 0; y < kFieldHeight; ++y) {
        for (int x = 0; x < kFieldWidth; ++x) {
            const Vec4 v = value((x + 0.5f) / kFieldWidth, (y + 0.5f) / kFieldHeight);
            std::copy(v.begin(), v.end(), &pixels[(static_cast<size_t>(y) * kFieldWidth + x) * 4]);
        }
    }
    return TestTexture(kFieldWidth, kFieldHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, pixels.data(),
                       GL_LINEAR);
}

class InertiaRideTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(program.Compile(shaders::kEffectVertex, effect.MainFragmentText()));
    }
    void TearDown() override {
        program.Release();
        GlTest::TearDown();
    }

    // The probe's output: the position it sampled, per pixel, bottom row first.
    std::vector<float> Draw(GLuint physField, GLuint inertiaField, float inertia, bool pre) {
        FloatCanvas canvas(kWidth, kHeight);
        {
            ScopedTextureUnits units;
            canvas.Draw(program, [&] {
                glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
                glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
                glUniform1f(program.FindUniform("Inertia"), inertia);
                glUniform1f(program.FindUniform("fxInertiaPre"), pre ? 1.0f : 0.0f);
                BindFrameSampler(program, units, frame_sampler::kPhysField, physField);
                BindFrameSampler(program, units, frame_sampler::kInertiaField, inertiaField);
            });
        }
        return canvas.Read();
    }

    UvProbeEffect effect;
    ShaderProgram program;
};

struct RideCase {
    const char* name;
    float dx, dy; // the spring displacement, the same everywhere
    float inertia;
    float shiftX, shiftY; // how far the sampled position moves
};

class RideTable : public InertiaRideTest, public ::testing::WithParamInterface<RideCase> {};

TEST_P(RideTable, MovesTheSampledPosition) {
    const RideCase& c = GetParam();
    const TestTexture phys = FieldTexture([&](float, float) { return Vec4{0, 0, c.dx, c.dy}; });
    const TestTexture lowPassed = FieldTexture([&](float, float) {
        return Vec4{c.dx, c.dy, 0, 1};
    });
    for (bool pre : {false, true}) {
        SCOPED_TRACE(pre ? "from the inertia field" : "nine taps in the wrapper");
        const std::vector<float> out = Draw(phys.Name(), lowPassed.Name(), c.inertia, pre);
        const int x = kWidth / 2;
        const int y = kHeight / 2;
        const float* texel = &out[(static_cast<size_t>(y) * kWidth + x) * 4];
        EXPECT_NEAR(texel[0] - (x + 0.5f) / kWidth, c.shiftX, 1e-6f);
        EXPECT_NEAR(texel[1] - (y + 0.5f) / kHeight, c.shiftY, 1e-6f);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RideTable,
    ::testing::Values(RideCase{"BelowTheDeadZone", 0.0015f, 0.0f, 1.0f, 0.0f, 0.0f},
                      // smoothstep(0.0015, 0.005, 0.00325) is exactly one half
                      RideCase{"MidDeadZoneGivesHalf", 0.00325f, 0.0f, 1.0f, -0.001625f, 0.0f},
                      RideCase{"ClearOfTheDeadZone", 0.01f, 0.0f, 1.0f, -0.01f, 0.0f},
                      RideCase{"CappedAtTwoHundredths", 0.05f, 0.0f, 1.0f, -0.02f, 0.0f},
                      RideCase{"InertiaTwoDoubles", 0.01f, 0.0f, 2.0f, -0.02f, 0.0f},
                      RideCase{"InertiaZeroRidesNot", 0.05f, 0.0f, 0.0f, 0.0f, 0.0f},
                      RideCase{"YAloneMovesYAlone", 0.0f, 0.01f, 1.0f, 0.0f, -0.01f}),
    [](const auto& test) { return std::string(test.param.name); });

// On a displacement that varies over the picture, the once-per-frame low-pass and the
// wrapper's own nine taps give the same ride wherever neither reaches past the picture.
TEST_F(InertiaRideTest, BothPathsAgree) {
    const TestTexture phys = FieldTexture([](float u, float v) {
        return Vec4{0, 0, 0.002f + 0.012f * u, 0.006f * v - 0.004f};
    });
    RenderTarget lowPassed;
    ShaderProgram lowPass;
    ScreenQuad quad;
    ASSERT_TRUE(lowPassed.Allocate(kFieldWidth, kFieldHeight, GL_RGBA32F));
    ASSERT_TRUE(lowPass.Compile(shaders::kPassVertex, shaders::kInertia));
    ASSERT_TRUE(quad.Create());
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    DrawPass(lowPassed, lowPass, quad, {{0, "physTex", phys.Name()}}, [](ShaderProgram& p) {
        glUniform1f(p.FindUniform("aspYX"), static_cast<float>(kHeight) / kWidth);
    });
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);

    const std::vector<float> inWrapper = Draw(phys.Name(), 0, 1.0f, false);
    const std::vector<float> fromField = Draw(phys.Name(), lowPassed.Texture(), 1.0f, true);
    float worst = 0.0f;
    int compared = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float u = (x + 0.5f) / kWidth;
            const float v = (y + 0.5f) / kHeight;
            if (u < 0.1f || u > 0.9f || v < 0.1f || v > 0.9f) {
                continue; // taps reach 0.04 of the height: the edges clamp differently
            }
            for (int k = 0; k < 2; ++k) {
                const size_t at = (static_cast<size_t>(y) * kWidth + x) * 4 + k;
                worst = std::max(worst, std::abs(inWrapper[at] - fromField[at]));
            }
            ++compared;
        }
    }
    EXPECT_GT(compared, 1000);
    // A linear displacement low-passes to a linear one, which bilinear sampling keeps.
    EXPECT_LT(worst, 2e-6f);
    lowPassed.Release();
    lowPass.Release();
    quad.Release();
}

// make3DPM itself, evaluated on the GPU over a body-shaped mask field.
// Hosts send values past a parameter's range. The spring reads "Inertia" held to 0..2, and so
// does the ride: a body moving under 40 rides exactly as under 2.
using InertiaRangeTest = GlTest;

TEST_F(InertiaRangeTest, TheRideReadsInertiaAsTheSpringDoes) {
    hostkit::HostSurface surface(kWidth, kHeight, kWidth, kHeight, 0, 0, GL_RGBA32F);
    UvProbeEffect held;
    UvProbeEffect beyond;
    ASSERT_TRUE(held.InstantiateGL({0, 0, kWidth, kHeight}));
    ASSERT_TRUE(beyond.InstantiateGL({0, 0, kWidth, kHeight}));
    held.FindParam("Inertia")->SetValue(2.0f);
    beyond.FindParam("Inertia")->SetValue(40.0f);
    float furthest = 0.0f; // how far the ride moved any pixel
    for (int frame = 0; frame < 12; ++frame) {
        const int left = 8 + 3 * frame; // a textured square moving right, then stopping
        surface.SetPicture([left](int x, int y) {
            const bool inside =
                x >= std::min(left, 26) && x < std::min(left, 26) + 20 && y >= 8 && y < 28;
            const float grain = ((x * 7 + y * 13) % 5) * 0.1f;
            return Vec4{inside ? 0.5f + grain : 0.1f, inside ? 0.9f - grain : 0.1f, 0.2f, 1.0f};
        });
        std::vector<float> drawn[2];
        for (int i = 0; i < 2; ++i) {
            UvProbeEffect& effect = i == 0 ? held : beyond;
            effect.SetHostTime(frame / 30.0);
            ASSERT_EQ(surface.Run([&] { return effect.ProcessFrame(*surface.FrameRecord()); }),
                      ffgl::kSuccess);
            drawn[i] = surface.ReadOutputFloats();
        }
        EXPECT_TRUE(drawn[0] == drawn[1]) << "frame " << frame;
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const float* texel = &drawn[0][(static_cast<size_t>(y) * kWidth + x) * 4];
                furthest = std::max({furthest, std::abs(texel[0] - (x + 0.5f) / kWidth),
                                     std::abs(texel[1] - (y + 0.5f) / kHeight)});
            }
        }
    }
    EXPECT_GT(furthest, 1e-3f) << "the body rode at all";
    beyond.DeinstantiateGL();
    held.DeinstantiateGL();
}

class Studio3DTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        field.emplace(BodyField());
        const std::string text = LibraryProbePreamble() + R"(
uniform vec4 probeFx;
uniform vec3 probeAmounts;
in vec2 uv;
void main() { fragColor = make3DPM( probeFx, uv, probeAmounts.x, probeAmounts.y, probeAmounts.z ); }
)";
        ASSERT_TRUE(probe.Compile(kTestVertexShader, text));
    }
    void TearDown() override {
        probe.Release();
        field.reset();
        GlTest::TearDown();
    }

    // A round body: r mask, g small blur, b large blur falling from 1 inside to 0 outside
    // over a band around the radius, a luma.
    static TestTexture BodyField() {
        return FieldTexture([](float u, float v) {
            const float r = std::hypot((u - 0.5f) * 16.0f / 9.0f, v - 0.5f);
            const float b = std::clamp((0.35f - r) / 0.15f + 0.5f, 0.0f, 1.0f);
            const float g = std::clamp((0.3f - r) / 0.05f + 0.5f, 0.0f, 1.0f);
            return Vec4{r < 0.3f ? 1.0f : 0.0f, g, b, 0.4f};
        });
    }

    // What every draw here tells the program about the frame: the canvas size, an input that
    // fills its texture, the field grid's texel, and the round body's mask field.
    void SendFrameBasics(ShaderProgram& program, ScopedTextureUnits& units, GLuint input) const {
        glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
        glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
        glUniform2f(program.FindUniform("fieldTexel"), 1.0f / kFieldWidth, 1.0f / kFieldHeight);
        BindFrameSampler(program, units, frame_sampler::kMaskField, field->Name());
        BindFrameSampler(program, units, frame_sampler::kInput, input);
    }

    // make3DPM(fx, uv, relief, edge, shadow) at every pixel of a 64 x 36 canvas.
    std::vector<float> Relight(const Vec4& fx, float relief, float edge, float shadow) {
        const TestTexture input(1, 1, GL_RGBA32F, GL_RGBA, GL_FLOAT, fx.data());
        FloatCanvas canvas(kWidth, kHeight);
        {
            ScopedTextureUnits units;
            canvas.Draw(probe, [&] {
                glUniform4fv(probe.FindUniform("probeFx"), 1, fx.data());
                glUniform3f(probe.FindUniform("probeAmounts"), relief, edge, shadow);
                SendFrameBasics(probe, units, input.Name());
            });
        }
        return canvas.Read();
    }

    std::optional<TestTexture> field;
    ShaderProgram probe;
};

TEST_F(Studio3DTest, ZeroAmountsAreTheIdentity) {
    for (const Vec4& fx : {Vec4{0.2f, 0.3f, 0.4f, 0.5f}, Vec4{1.0f, 1.0f, 1.0f, 1.0f},
                           Vec4{0.0f, 0.05f, 0.0f, 0.1f}}) {
        const std::vector<float> out = Relight(fx, 0.0f, 0.0f, 0.0f);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_NEAR(out[i], fx[i % 4], 1e-6f) << "component " << i;
        }
    }
}

// A fully transparent body still gets the rim tube along its outline and a drop shadow,
// which is never darker than 0.9 and lies only where nothing covers it.
TEST_F(Studio3DTest, TransparentBodyGetsARimAndABoundedShadow) {
    const std::vector<float> out = Relight({0.0f, 0.0f, 0.0f, 0.0f}, 0.9f, 0.6f, 0.7f);
    int rim = 0;
    int shadow = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        const bool dark = out[i] + out[i + 1] + out[i + 2] < 1e-6f;
        if (out[i + 3] > 0.2f && !dark) {
            ++rim;
        }
        if (out[i + 3] > 0.05f && dark) {
            ++shadow;
            EXPECT_LE(out[i + 3], 0.9f * 0.7f + 1e-6f) << "pixel " << i / 4;
        }
    }
    EXPECT_GT(rim, 20) << "the rim follows the outline";
    EXPECT_GT(shadow, 20) << "the shadow falls beside the body";
}

TEST_F(Studio3DTest, FiniteAndWithinZeroToOneForAnyInput) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const Vec4 inputs[] = {{nan, 0.5f, 0.5f, 1.0f},      {inf, -inf, 0.0f, 0.5f},
                           {-1.0f, 2.0f, 1e30f, 1.0f},   {0.5f, 0.5f, 0.5f, nan},
                           {1e30f, 1e30f, 1e30f, 1e30f}, {0.3f, 0.2f, 0.1f, 0.4f}};
    const float amounts[] = {0.0f, 1.0f, -5.0f, 1e30f, inf, nan};
    for (const Vec4& fx : inputs) {
        for (float amount : amounts) {
            const std::vector<float> out = Relight(fx, amount, amount, amount);
            for (float value : out) {
                ASSERT_TRUE(value >= 0.0f && value <= 1.0f)
                    << value << " for fx " << fx[0] << " " << fx[1] << " " << fx[2] << " " << fx[3]
                    << " and amounts " << amount;
            }
        }
    }
}

// Through the plugin's own main program: at "Studio_3D" 0.001 the stage is not entered and
// the output is what it is at 0, bit for bit; just above, the body is relit.
TEST_F(Studio3DTest, AtOneThousandthTheOutputIsUntouched) {
    ShaderProgram program;
    ASSERT_TRUE(program.Compile(shaders::kEffectVertex, LabelProgramText().c_str()));
    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>((i * 37) % 256);
    }
    const TestTexture input(kWidth, kHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    auto draw = [&](float studio3D) {
        FloatCanvas canvas(kWidth, kHeight);
        {
            ScopedTextureUnits units;
            canvas.Draw(program, [&] {
                for (const std::string& name : PluginParamNames()) {
                    glUniform1f(program.FindUniform(name.c_str()), 0.0f);
                }
                glUniform1f(program.FindUniform("Mix"), 1.0f);
                glUniform1f(program.FindUniform("Studio_3D"), studio3D);
                SendFrameBasics(program, units, input.Name());
            });
        }
        return canvas.Read();
    };
    const std::vector<float> off = draw(0.0f);
    EXPECT_EQ(draw(0.001f), off);
    EXPECT_NE(draw(0.002f), off);
    program.Release();
}

// A variant without the idle stages draws what the full main program draws, for every
// combination of Studio 3D, the ride and the ride's source: the same operations, though the
// compiler may fuse a multiply and an add differently once a stage is gone, which moves a
// result by a few float ulps (1e-5 here; an 8-bit output step is 4e-3).
TEST_F(Studio3DTest, VariantsDrawWhatTheFullProgramDraws) {
    using Source = AssemblySwitches::RidePath;
    const Velm_Vantile effect;
    AssemblySwitches switches;
    switches.genericInertia = true;
    switches.make3D = true;
    MainProgramVariants variants;
    variants.Configure(effect.FragmentHeader(), shaders::kLabelBody, switches);
    ShaderProgram full;
    ASSERT_TRUE(full.Compile(shaders::kEffectVertex, effect.MainFragmentText()));

    std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<uint8_t>((i * 53) % 256);
    }
    const TestTexture input(kWidth, kHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
    const TestTexture phys = FieldTexture([](float u, float v) {
        return Vec4{0.1f, -0.2f, 0.004f + 0.01f * u, 0.008f * v};
    });
    const TestTexture lowPassed = FieldTexture([](float u, float v) {
        return Vec4{0.012f * v, 0.006f - 0.01f * u, 0.0f, 1.0f};
    });
    auto draw = [&](ShaderProgram& program, const MainPassStages& stages) {
        FloatCanvas canvas(kWidth, kHeight);
        {
            ScopedTextureUnits units;
            canvas.Draw(program, [&] {
                for (const std::string& name : PluginParamNames()) {
                    glUniform1f(program.FindUniform(name.c_str()), 0.3f);
                }
                glUniform1f(program.FindUniform("Studio_3D"), stages.studio3D ? 0.8f : 0.0f);
                glUniform1f(program.FindUniform("Inertia"), stages.ride ? 1.5f : 0.0f);
                glUniform1f(program.FindUniform("fxInertiaPre"),
                            stages.rideSource == Source::kInertiaField ? 1.0f : 0.0f);
                SendFrameBasics(program, units, input.Name());
                BindFrameSampler(program, units, frame_sampler::kPhysField, phys.Name());
                BindFrameSampler(program, units, frame_sampler::kInertiaField, lowPassed.Name());
            });
        }
        return canvas.Read();
    };
    {
        ProgramBatch batch;
        variants.Compile(batch);
        batch.Finish();
    }
    for (bool studio3D : {false, true}) {
        for (bool ride : {false, true}) {
            for (Source source : {Source::kWrapperTaps, Source::kInertiaField}) {
                SCOPED_TRACE(testing::Message()
                             << "Studio 3D " << studio3D << ", ride " << ride << ", from the field "
                             << (source == Source::kInertiaField));
                const MainPassStages stages{studio3D, ride, source};
                ShaderProgram* variant = variants.Get(stages);
                ASSERT_NE(variant, nullptr);
                const std::vector<float> a = draw(*variant, stages);
                const std::vector<float> b = draw(full, stages);
                float worst = 0.0f;
                for (size_t i = 0; i < a.size(); ++i) {
                    worst = std::max(worst, std::abs(a[i] - b[i]));
                }
                EXPECT_LT(worst, 1e-5f);
            }
        }
    }
    variants.Release();
    full.Release();
}

} // namespace
