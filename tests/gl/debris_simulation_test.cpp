// The debris simulation and atlas programs on their own: a seeded 96 x 1 state and crafted
// fields, stepped directly. Flight in closed form at any frame rate, the collisions, births
// and their tests, the atlas's tiles.

#include "framework/debris/debris_atlas.h"
#include "framework/debris/debris_materials.h"
#include "framework/pass_draw.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <functional>
#include <optional>

namespace {

using Vec4 = std::array<float, 4>;

constexpr int kPieces = 96;
constexpr int kFieldW = 48;
constexpr int kFieldH = 27;
constexpr float kAspect = 16.0f / 9.0f;

enum Row {
    kFragment,
    kSolid,
    kLeafPaper,
    kWater,
    kViscous,
    kGasFire,
    kLight,
    kSparks,
    kSand,
    kDigital
};

struct Piece {
    Vec4 layers[4];
};

// A live piece at rest at (x, y), of the given size and gravity, with a lifetime scale of 1.
Piece LivePiece(float x, float y, float size, float gravity, float life = 0.9f) {
    return {{{x, y, 0.0f, 0.0f},
             {life, gravity, 0.0f, 0.0f},
             {size, 1.0f, 0.0f, 1.0f},
             {0.0f, 0.0f, 0.0f, 0.0f}}};
}

template <typename F> TestTexture Field(F value) {
    std::vector<float> pixels(static_cast<size_t>(kFieldW) * kFieldH * 4);
    for (int y = 0; y < kFieldH; ++y) {
        for (int x = 0; x < kFieldW; ++x) {
            const Vec4 v = value((x + 0.5f) / kFieldW, (y + 0.5f) / kFieldH);
            std::copy(v.begin(), v.end(),
                      &pixels[(static_cast<size_t>(y) * kFieldW + static_cast<size_t>(x)) * 4]);
        }
    }
    return TestTexture(kFieldW, kFieldH, GL_RGBA32F, GL_RGBA, GL_FLOAT, pixels.data(), GL_LINEAR);
}

struct StepSettings {
    float dt = 1.0f / 60;
    float amount = 0.0f; // no births unless a test wants them
    float inertia = 1.0f;
    float collide = 1.0f;
    float ground = 1.0f;
    float seed = 1.0f;
    bool useMotion = true;
};

class DebrisSimulationTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(simulation.Compile(shaders::kPassVertex, shaders::kDebrisSimulation));
        ASSERT_TRUE(quad.Create());
        for (auto& pair : state) {
            for (RenderTarget& layer : pair) {
                ASSERT_TRUE(layer.Allocate(kPieces, 1, GL_RGBA32F));
                ClearTarget(layer);
            }
        }
        // Empty space: no body, no motion, an opaque picture.
        SetFields(
            [](float, float) {
                return Vec4{0, 0, 0, 0};
            },
            [](float, float) {
                return Vec4{0, 0, 0, 1};
            },
            [](float, float) {
                return Vec4{1, 0, 0, 1};
            },
            [](float, float) {
                return Vec4{0.5f, 0.5f, 0.5f, 1.0f};
            });
    }
    void TearDown() override {
        for (auto& pair : state) {
            pair[0].Release();
            pair[1].Release();
        }
        simulation.Release();
        quad.Release();
        fields.reset();
        GlTest::TearDown();
    }

    static void ClearTarget(const RenderTarget& target) {
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
        const GLfloat zero[4] = {0, 0, 0, 0};
        glClearBufferfv(GL_COLOR, 0, zero);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }

    struct Fields {
        TestTexture mask, phys, motion, picture;
    };
    using FieldFunction = std::function<Vec4(float, float)>;
    void SetFields(FieldFunction mask, FieldFunction phys, FieldFunction motion,
                   FieldFunction picture) {
        fields.emplace(Fields{Field(mask), Field(phys), Field(motion), Field(picture)});
    }

    void Seed(int i, const Piece& piece) {
        for (int l = 0; l < 4; ++l) {
            glBindTexture(GL_TEXTURE_2D, state[l][current].Texture());
            glTexSubImage2D(GL_TEXTURE_2D, 0, i, 0, 1, 1, GL_RGBA, GL_FLOAT,
                            piece.layers[l].data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    void Step(const DebrisMaterial& m, const StepSettings& s = {}) {
        GLint viewport[4];
        glGetIntegerv(GL_VIEWPORT, viewport);
        const int next = 1 - current;
        for (int layer = 0; layer < 4; ++layer) {
            DrawPass(state[layer][next], simulation, quad,
                     {{0, "fxTex", fields->picture.Name()},
                      {1, "s0Tex", state[0][current].Texture()},
                      {2, "s1Tex", state[1][current].Texture()},
                      {3, "s2Tex", state[2][current].Texture()},
                      {4, "physTex", fields->phys.Name()},
                      {5, "fieldTex", fields->mask.Name()},
                      {6, "motionTex", fields->motion.Name()},
                      {7, "s3Tex", state[3][current].Texture()}},
                     [&](ShaderProgram& p) {
                         const std::pair<const char*, float> values[] = {
                             {"useMotion", s.useMotion ? 1.0f : 0.0f},
                             {"mCollide", s.collide * m.collideFactor},
                             {"mFloor", s.ground},
                             {"dt", s.dt},
                             {"amount", s.amount},
                             {"inertia", s.inertia},
                             {"seed", s.seed},
                             {"stage", static_cast<float>(layer)},
                             {"aspect", kAspect}};
                         for (const auto& [name, value] : values) {
                             glUniform1f(p.FindUniform(name), value);
                         }
                         SendDebrisMaterial(p, m);
                     });
        }
        current = next;
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    }

    Vec4 Layer(int layer, int i) const {
        const std::vector<float> texels =
            ReadTextureFloats(state[layer][current].Texture(), kPieces, 1);
        const size_t at = static_cast<size_t>(i) * 4;
        return {texels[at], texels[at + 1], texels[at + 2], texels[at + 3]};
    }
    int Alive() const {
        const std::vector<float> life = ReadTextureFloats(state[1][current].Texture(), kPieces, 1);
        int count = 0;
        for (size_t i = 0; i < kPieces; ++i) {
            count += life[i * 4] > 0.0f ? 1 : 0;
        }
        return count;
    }

    static DebrisMaterial Material(Row row) { return DebrisMaterials()[row]; }

    ShaderProgram simulation;
    ScreenQuad quad;
    RenderTarget state[4][2];
    int current = 0;
    std::optional<Fields> fields;
};

// Drag and gravity in closed form: a second of flight ends in the same place at 60 and at 15
// frames a second.
TEST_F(DebrisSimulationTest, FlightDoesNotDependOnTheFrameRate) {
    DebrisMaterial solid = Material(kSolid);
    const float gravity = 0.5f;
    const Piece thrown = {{{0.3f, 0.6f, 0.4f, 0.5f},
                           {0.99f, gravity, 0.0f, 0.0f},
                           {0.02f, 1.0f, 0.0f, 1.0f},
                           {0, 0, 0, 0}}};
    Vec4 ends[2];
    const int steps[2] = {60, 15};
    for (int run = 0; run < 2; ++run) {
        Seed(7, thrown);
        for (int frame = 0; frame < steps[run]; ++frame) {
            Step(solid, {1.0f / steps[run], 0.0f, 1.0f, 0.0f, 0.0f}); // no collisions
        }
        ends[run] = Layer(0, 7);
    }
    // The closed form: tau from the size, then position and velocity after one second.
    const float tau =
        solid.mTau * std::clamp(0.02f / ((solid.mSizeMin + solid.mSizeMax) / 2), 0.35f, 2.8f);
    const float k = std::exp(-1.0f / tau);
    const float gv = -gravity * tau;
    const float vy = gv + (0.5f - gv) * k;
    const float y = 0.6f + gv + (0.5f - gv) * tau * (1.0f - k);
    const float x = 0.3f + 0.4f * tau * (1.0f - k);
    for (const Vec4& end : ends) {
        EXPECT_NEAR(end[0], x, 1e-4f);
        EXPECT_NEAR(end[1], y, 1e-4f);
        EXPECT_NEAR(end[2], 0.4f * k, 1e-4f);
        EXPECT_NEAR(end[3], vy, 1e-4f);
    }
}

TEST_F(DebrisSimulationTest, LightGasRises) {
    DebrisMaterial gas = Material(kGasFire);
    gas.mTurb = 0.0f; // its turbulence would only blur what this looks at
    Seed(3, LivePiece(0.5f, 0.5f, 0.03f, -0.9f, 0.99f));
    for (int frame = 0; frame < 30; ++frame) {
        Step(gas, {1.0f / 60, 0.0f, 1.0f, 0.0f, 0.0f});
    }
    EXPECT_GT(Layer(0, 3)[1], 0.55f);
    EXPECT_GT(Layer(0, 3)[3], 0.1f);
}

struct FloorCase {
    const char* name;
    float ground;
    float vy; // falling speed just below the floor's rest height
    bool heldAtFloor;
};

class FloorTest : public DebrisSimulationTest, public ::testing::WithParamInterface<FloorCase> {};

TEST_P(FloorTest, BouncesComesToRestOrPassesThrough) {
    const FloorCase& c = GetParam();
    const DebrisMaterial solid = Material(kSolid);
    const float size = 0.02f;
    const float rest = 0.03f + size / 2;
    Piece falling = LivePiece(0.5f, rest - 0.002f, size, 4.9f);
    falling.layers[0][3] = c.vy;
    Seed(0, falling);
    Step(solid, {1.0f / 60, 0.0f, 1.0f, 1.0f, c.ground});
    const Vec4 after = Layer(0, 0);
    if (c.heldAtFloor) {
        // Drag and gravity first, then the bounce: -vy x rest, and 0 below 0.06.
        const float tau =
            solid.mTau * std::clamp(size / ((solid.mSizeMin + solid.mSizeMax) / 2), 0.35f, 2.8f);
        const float gv = -4.9f * tau;
        const float bounced = -(gv + (c.vy - gv) * std::exp(-1.0f / 60 / tau)) * solid.mRest;
        EXPECT_FLOAT_EQ(after[1], rest);
        EXPECT_NEAR(after[3], bounced < 0.06f ? 0.0f : bounced, 1e-4f);
    } else {
        EXPECT_LT(after[1], rest - 0.002f);
    }
}

// "Solid": restitution 0.45; a fall of 0.02 bounces back at about 0.046, below 0.06.
INSTANTIATE_TEST_SUITE_P(Cases, FloorTest,
                         ::testing::Values(FloorCase{"Bounces", 1.0f, -1.0f, true},
                                           FloorCase{"StopsBelowTheThreshold", 1.0f, -0.02f, true},
                                           FloorCase{"NoGround", 0.0f, -1.0f, false}),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(DebrisSimulationTest, FrameSidesReflect) {
    Piece leaving = LivePiece(0.001f, 0.5f, 0.02f, 0.0f);
    leaving.layers[0][2] = -0.6f;
    Seed(1, leaving);
    Step(Material(kSolid), {1.0f / 60, 0.0f, 1.0f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(Layer(0, 1)[0], 0.0f);
    EXPECT_GT(Layer(0, 1)[2], 0.0f) << "moving back in";
    EXPECT_NEAR(Layer(0, 1)[2], 0.6f * std::exp(-1.0f / 60 / (2.5f * 0.95238f)) * 0.45f, 2e-3f);
}

// A round body whose mask is 1 inside radius 0.25 (height units) with a large blur falling
// through 0.5 at its edge, moving right at 0.5 uv/s.
class BodyCollisionTest : public DebrisSimulationTest {
  protected:
    void SetUp() override {
        DebrisSimulationTest::SetUp();
        auto radius = [](float u, float v) { return std::hypot((u - 0.5f) * kAspect, v - 0.5f); };
        SetFields(
            [radius](float u, float v) {
                const float r = radius(u, v);
                return Vec4{r < 0.25f ? 1.0f : 0.0f, r < 0.25f ? 0.8f : 0.0f,
                            std::clamp(0.5f + (0.25f - r) * 4.0f, 0.0f, 1.0f), 0.5f};
            },
            [](float, float) {
                return Vec4{0.5f / 1.6f, 0.0f, 0.0f, 0.0f};
            },
            [](float, float) {
                return Vec4{1, 0, 0, 1};
            },
            [](float, float) {
                return Vec4{0.5f, 0.5f, 0.5f, 1.0f};
            });
    }
    // A piece inside the body's right edge, moving left into it.
    static constexpr float kStartX = 0.5f + 0.2f / kAspect;
    Piece Inbound(float life = 0.9f, float z = 0.0f) const {
        Piece p = LivePiece(kStartX, 0.5f, 0.02f, 0.0f, life);
        p.layers[0][2] = -0.8f;
        p.layers[3][0] = z;
        return p;
    }
};

TEST_F(BodyCollisionTest, ReflectsRelativeToTheBodyAndPushesOut) {
    Seed(0, Inbound());
    Step(Material(kSolid), {1.0f / 60, 0.0f, 1.0f, 0.0f, 0.0f}); // passing through, for reference
    const Vec4 through = Layer(0, 0);
    current = 0;
    Seed(0, Inbound());
    Step(Material(kSolid));
    const Vec4 after = Layer(0, 0);
    EXPECT_GT(after[2], 0.5f) << "away, faster than the body moves";
    EXPECT_GT(after[0], through[0] + 0.005f) << "pushed out along the normal";
}

// The body moves right at 0.5 picture widths a second, and the piece meets its right edge
// head on: in aspect space (x times the aspect) the body's and the piece's velocities are
// compared, so the piece leaves at the body's speed plus its bounce, mRest times the speed at
// which they met (the piece's own after this step's drag), whatever the aspect.
TEST_F(BodyCollisionTest, ASidewaysBodyKicksAtItsOwnSpeed) {
    const float rest = Material(kSolid).mRest;
    for (float velocityX : {0.0f, -0.8f}) {
        SCOPED_TRACE("moving at " + std::to_string(velocityX));
        Piece piece = Inbound();
        piece.layers[0][2] = velocityX;
        current = 0;
        Seed(0, piece);
        Step(Material(kSolid), {1.0f / 60, 0.0f, 1.0f, 0.0f, 0.0f}); // drag alone
        const float met = Layer(0, 0)[2];
        current = 0;
        Seed(0, piece);
        Step(Material(kSolid));
        EXPECT_NEAR(Layer(0, 0)[2], 0.5f + (0.5f - met) * rest, 1e-5f);
    }
}

TEST_F(BodyCollisionTest, PassesThroughWhenItShould) {
    struct Case {
        const char* name;
        Row material;
        float collide, life, z;
    };
    const Case cases[] = {{"Collide 0", kSolid, 0.0f, 0.9f, 0.0f},
                          {"Light never collides", kLight, 1.0f, 0.9f, 0.0f},
                          {"younger than 0.08 s", kSolid, 1.0f, 0.99f, 0.0f},
                          {"far in depth", kSolid, 1.0f, 0.9f, 0.3f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        current = 0;
        for (auto& pair : state) {
            ClearTarget(pair[0]);
        }
        Seed(0, Inbound(c.life, c.z));
        Step(Material(c.material), {1.0f / 60, 0.0f, 1.0f, c.collide, 1.0f});
        EXPECT_LT(Layer(0, 0)[2], 0.0f) << "still moving into the body";
        EXPECT_LT(Layer(0, 0)[0], kStartX);
    }
}

TEST_F(DebrisSimulationTest, APieceOutsideTheFrameDiesAtOnce) {
    for (const auto& [x, y] :
         {std::pair{1.25f, 0.5f}, {-0.25f, 0.5f}, {0.5f, 1.4f}, {0.5f, -0.25f}}) {
        Seed(2, LivePiece(x, y, 0.02f, 0.0f));
        Step(Material(kFragment), {1.0f / 60, 0.0f, 1.0f, 0.0f, 0.0f});
        EXPECT_EQ(Layer(1, 2)[0], 0.0f) << x << ", " << y;
    }
}

TEST_F(DebrisSimulationTest, NonFiniteStateIsWrittenDead) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Piece poisoned = LivePiece(0.5f, 0.5f, 0.02f, 4.9f);
    poisoned.layers[3][1] = nan;
    Seed(4, poisoned);
    Step(Material(kSolid));
    for (int layer = 0; layer < 4; ++layer) {
        EXPECT_EQ(Layer(layer, 4), (Vec4{0, 0, 0, 0})) << "layer " << layer;
    }
}

// Births on uniform fields, where every candidate point is alike: pieces are born exactly
// when the edge, motion, opacity and speed tests all pass.
struct BirthCase {
    const char* name;
    float blur;   // the mask's large blur: the edge is 1 - |blur - 0.5| x 2
    float motion; // the motion history
    float alpha;  // the picture's opacity
    float speed;  // the body's speed, uv/s
    bool useMotion;
    bool born;
};

class BirthTest : public DebrisSimulationTest, public ::testing::WithParamInterface<BirthCase> {};

TEST_P(BirthTest, AcceptsExactlyTheEdgeOfAMovingOpaqueBody) {
    const BirthCase& c = GetParam();
    SetFields(
        [&](float, float) {
            return Vec4{1, 1, c.blur, 0.5f};
        },
        [&](float, float) {
            return Vec4{c.speed / 1.6f, 0, 0, 0};
        },
        [&](float, float) {
            return Vec4{c.motion, 0, 0, 1};
        },
        [&](float, float) {
            return Vec4{0.6f, 0.4f, 0.2f, c.alpha};
        });
    Step(Material(kFragment), {1.0f / 60, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, c.useMotion});
    EXPECT_EQ(Alive() > 0, c.born);
    if (c.born) {
        const DebrisMaterial m = Material(kFragment);
        for (int i = 0; i < kPieces; ++i) {
            if (Layer(1, i)[0] > 0.0f) {
                const float size = Layer(2, i)[0];
                EXPECT_GE(size, 0.4f * m.mSizeMin);
                EXPECT_LE(size, 2.0f * m.mSizeMax);
                EXPECT_EQ(Layer(2, i)[2], 1.0f) << "spawned this frame";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BirthTest,
    ::testing::Values(BirthCase{"Accepted", 0.5f, 1.0f, 1.0f, 0.5f, true, true},
                      BirthCase{"OffTheEdge", 0.85f, 1.0f, 1.0f, 0.5f, true, false},
                      BirthCase{"NoMotion", 0.5f, 0.2f, 1.0f, 0.5f, true, false},
                      BirthCase{"MotionIgnoredWithoutItsField", 0.5f, 0.2f, 1.0f, 0.5f, false,
                                true},
                      BirthCase{"TooTransparent", 0.5f, 1.0f, 0.5f, 0.5f, true, false},
                      // 0.05 uv/s across is 0.089 in height units: below 0.15
                      BirthCase{"TooSlow", 0.5f, 1.0f, 1.0f, 0.05f, true, false}),
    [](const auto& test) { return std::string(test.param.name); });

// A still, watery body drips from its underside: the large blur rises upward, so the outward
// normal points down.
TEST_F(DebrisSimulationTest, StillWateryBodyDrips) {
    SetFields(
        [](float, float v) {
            return Vec4{1, 1, std::clamp(0.5f + (v - 0.5f) * 2.0f, 0.0f, 1.0f), 0.5f};
        },
        [](float, float) {
            return Vec4{0, 0, 0, 0};
        },
        [](float, float) {
            return Vec4{1, 0, 0, 1};
        },
        [](float, float) {
            return Vec4{0.2f, 0.3f, 0.8f, 1.0f};
        });
    int drips = 0;
    for (int frame = 0; frame < 8 && drips == 0; ++frame) {
        Step(Material(kWater), {1.0f / 60, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f + frame});
        for (int i = 0; i < kPieces; ++i) {
            if (Layer(2, i)[2] == 1.0f) {
                ++drips;
                EXPECT_NEAR(Layer(0, i)[2], 0.0f, 1e-6f);
                EXPECT_NEAR(Layer(0, i)[3], -0.05f, 1e-6f) << "a drip falls from rest";
            }
        }
    }
    EXPECT_GT(drips, 0);

    // The same body does not drip for a material without drips.
    for (auto& pair : state) {
        ClearTarget(pair[current]);
    }
    Step(Material(kSolid), {1.0f / 60, 1.0f, 1.0f, 1.0f, 1.0f, 3.0f});
    EXPECT_EQ(Alive(), 0);
}

// The atlas: the tile of a piece born this frame becomes the window of the picture around its
// birth point, half as wide as the piece's size; every other tile keeps what it had.
TEST_F(DebrisSimulationTest, NewbornTileTakesItsWindowOfThePicture) {
    DebrisAtlas atlasUpdate;
    {
        ProgramBatch batch;
        atlasUpdate.Compile(batch);
        batch.Finish();
    }
    ASSERT_TRUE(atlasUpdate.Ready());
    RenderTarget previous, next;
    ASSERT_TRUE(previous.Allocate(384, 256, GL_RGBA8));
    ASSERT_TRUE(next.Allocate(384, 256, GL_RGBA8));
    glBindFramebuffer(GL_FRAMEBUFFER, previous.Framebuffer());
    const GLfloat grey[4] = {0.25f, 0.25f, 0.25f, 1.0f};
    glClearBufferfv(GL_COLOR, 0, grey);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The picture: red rises with x, green with y.
    const TestTexture picture = Field([](float u, float v) { return Vec4{u, v, 0.0f, 1.0f}; });
    Piece born = LivePiece(0.5f, 0.5f, 0.1f, 0.0f, 1.0f);
    born.layers[2][2] = 1.0f; // spawned this frame
    Seed(17, born);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    atlasUpdate.Update(previous, next, picture.Name(), state[0][current].Texture(),
                       state[2][current].Texture(), kAspect, quad);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    const std::vector<float> atlas = ReadTextureFloats(next.Texture(), 384, 256);
    auto texel = [&](int x, int y) {
        return &atlas[(static_cast<size_t>(y) * 384 + static_cast<size_t>(x)) * 4];
    };
    const int tileX = 17 % 12 * 32;
    const int tileY = 17 / 12 * 32;
    for (const auto& [tx, ty] : {std::pair{0, 0}, {31, 31}, {16, 8}}) {
        const float lx = ((tx + 0.5f) / 32) * 2 - 1;
        const float ly = ((ty + 0.5f) / 32) * 2 - 1;
        const float* got = texel(tileX + tx, tileY + ty);
        EXPECT_NEAR(got[0], 0.5f + lx * 0.1f / kAspect, 2.0f / 255) << tx << "," << ty;
        EXPECT_NEAR(got[1], 0.5f + ly * 0.1f, 2.0f / 255) << tx << "," << ty;
    }
    for (const auto& [x, y] : {std::pair{3, 3}, {383, 255}, {tileX + 40, tileY}}) {
        EXPECT_NEAR(texel(x, y)[0], 0.25f, 1.0f / 255) << "kept at " << x << "," << y;
    }
    previous.Release();
    next.Release();
    atlasUpdate.Release();
}

} // namespace
