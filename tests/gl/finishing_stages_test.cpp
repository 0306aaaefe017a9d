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
            std::copy(v.begin(), v.end(),
                      &pixels[(static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4]);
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
    std::vector<float> Draw(GLuint inertiaField, float inertia) {
        FloatCanvas canvas(kWidth, kHeight);
        {
            ScopedTextureUnits units;
            canvas.Draw(program, [&] {
                glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
                glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
                glUniform1f(program.FindUniform("Inertia"), inertia);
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
    float dx, dy; // the inertia field's displacement, the same everywhere
    float inertia;
    float shiftX, shiftY; // how far the sampled position moves
};

class RideTable : public InertiaRideTest, public ::testing::WithParamInterface<RideCase> {};

TEST_P(RideTable, MovesTheSampledPosition) {
    const RideCase& c = GetParam();
    const TestTexture field = FieldTexture([&](float, float) { return Vec4{c.dx, c.dy, 0, 1}; });
    const std::vector<float> out = Draw(field.Name(), c.inertia);
    const int x = kWidth / 2;
    const int y = kHeight / 2;
    const float* texel = &out[(static_cast<size_t>(y) * kWidth + x) * 4];
    EXPECT_NEAR(texel[0] - (x + 0.5f) / kWidth, c.shiftX, 1e-6f);
    EXPECT_NEAR(texel[1] - (y + 0.5f) / kHeight, c.shiftY, 1e-6f);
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

// The inertia field is read unfiltered: where a riding body meets the still background, a
// pixel takes the one displacement or the other, never a mix that would smear the edge.
TEST_F(InertiaRideTest, ReadsTheFieldUnfiltered) {
    const TestTexture field = FieldTexture([](float u, float) {
        return u < 0.5f ? Vec4{0.01f, 0.0f, 0.0f, 1.0f} : Vec4{0.0f, 0.0f, 0.0f, 1.0f};
    });
    const std::vector<float> out = Draw(field.Name(), 1.0f);
    int riding = 0, still = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const float shift =
                out[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4] -
                (x + 0.5f) / kWidth;
            if (std::abs(shift + 0.01f) < 1e-6f) {
                ++riding;
            } else {
                EXPECT_NEAR(shift, 0.0f, 1e-6f) << "at " << x << ", " << y;
                ++still;
            }
        }
    }
    EXPECT_EQ(riding, kWidth / 2 * kHeight);
    EXPECT_EQ(still, kWidth / 2 * kHeight);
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
        // A textured square moving right (7.5 field texels a frame), then stopping.
        const int left = 8 + std::min(frame, 6);
        surface.SetPicture([left](int x, int y) {
            const bool inside = x >= left && x < left + 20 && y >= 8 && y < 28;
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
                const float* texel =
                    &drawn[0][(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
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
// combination of Studio 3D and the ride: the same operations, though the
// compiler may fuse a multiply and an add differently once a stage is gone, which moves a
// result by a few float ulps (1e-5 here; an 8-bit output step is 4e-3).
TEST_F(Studio3DTest, VariantsDrawWhatTheFullProgramDraws) {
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
    const TestTexture rideField = FieldTexture([](float u, float v) {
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
                SendFrameBasics(program, units, input.Name());
                BindFrameSampler(program, units, frame_sampler::kPhysField, phys.Name());
                BindFrameSampler(program, units, frame_sampler::kInertiaField, rideField.Name());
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
            SCOPED_TRACE(testing::Message() << "Studio 3D " << studio3D << ", ride " << ride);
            const MainPassStages stages{studio3D, ride};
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
    variants.Release();
    full.Release();
}

} // namespace
