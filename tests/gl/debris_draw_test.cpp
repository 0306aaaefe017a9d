// The debris draw on its own, over a seeded state: the tile by tile draw equals the full loop
// bit for bit for every shape, a shape compiled in equals the shape chosen by uniform, and
// what the picture shows with no pieces, in front, behind, on the floor and for "Digital".

#include "framework/debris/debris_draw.h"
#include "framework/debris/debris_materials.h"
#include "framework/pass_draw.h"
#include "framework/render_target.h"
#include "host/screen_quad.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>

namespace {

using Vec4 = std::array<float, 4>;

constexpr int kWidth = 320;
constexpr int kHeight = 180;
constexpr float kAspect = static_cast<float>(kWidth) / kHeight;
constexpr int kPieces = 96;

struct PieceState {
    Vec4 layers[4][kPieces] = {};
};

// The draw's full loop over all 96 pieces, with the shape compiled in, or chosen by mShape
// when shape is -1.
std::string FullLoopText(int shape) {
    std::string text = shaders::kDebrisDraw;
    std::string defines = "#define DEBRIS_CULL 0\n";
    if (shape >= 0) {
        defines += "#define DEBRIS_SHAPE " + std::to_string(shape) + "\n";
    }
    text.insert(text.find('\n') + 1, defines);
    return text;
}

// The first material row with this shape.
DebrisMaterial MaterialWithShape(int shape) {
    for (const DebrisMaterial& m : DebrisMaterials()) {
        if (m.mShape == shape) {
            return m;
        }
    }
    return DebrisMaterials()[0];
}

class DebrisDrawTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(
            reachTiles.Allocate(DebrisDraw::kReachWidth, DebrisDraw::kReachHeight, GL_RGBA32F));
        for (RenderTarget& layer : layers) {
            ASSERT_TRUE(layer.Allocate(kPieces, 1, GL_RGBA32F));
        }
        // The picture: opaque on the left half, transparent on the right, with colour.
        std::vector<uint8_t> picture(static_cast<size_t>(kWidth) * kHeight * 4);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                uint8_t* p =
                    &picture[(static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4];
                const uint8_t a = x < kWidth / 2 ? 255 : 0;
                p[0] = static_cast<uint8_t>(x * a / kWidth);
                p[1] = static_cast<uint8_t>(y * a / kHeight);
                p[2] = static_cast<uint8_t>(a / 3);
                p[3] = a;
            }
        }
        fx.emplace(kWidth, kHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, picture.data(), GL_LINEAR);
        std::vector<uint8_t> tiles(384 * 256 * 4);
        for (size_t i = 0; i < tiles.size(); i += 4) {
            tiles[i] = static_cast<uint8_t>((i / 4) % 251);
            tiles[i + 1] = static_cast<uint8_t>((i / 4 / 384) % 256);
            tiles[i + 2] = 90;
            tiles[i + 3] = (i / 4) % 7 == 0 ? 120 : 255;
        }
        atlas.emplace(384, 256, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, tiles.data(), GL_LINEAR);
    }
    void TearDown() override {
        for (RenderTarget& layer : layers) {
            layer.Release();
        }
        reachTiles.Release();
        draw.Release();
        quad.Release();
        fx.reset();
        atlas.reset();
        GlTest::TearDown();
    }

    void Load(const PieceState& state) {
        for (int l = 0; l < 4; ++l) {
            glBindTexture(GL_TEXTURE_2D, layers[l].Texture());
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kPieces, 1, GL_RGBA, GL_FLOAT,
                            state.layers[l][0].data());
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // Ninety-six live pieces all over the frame, some low enough for the floor, in front and
    // behind, fast and still.
    static PieceState Scattered(unsigned seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        PieceState s;
        for (int i = 0; i < kPieces; ++i) {
            const bool low = i % 5 == 0;
            s.layers[0][i] = {unit(random), low ? 0.02f + 0.2f * unit(random) : unit(random),
                              (unit(random) - 0.5f) * 2.0f, (unit(random) - 0.5f) * 2.0f};
            if (i % 9 == 0) {
                s.layers[0][i][2] = s.layers[0][i][3] = 0.0f;
            }
            s.layers[1][i] = {0.05f + 0.95f * unit(random), 1.0f, 6.28f * unit(random),
                              unit(random)};
            s.layers[2][i] = {0.005f + 0.04f * unit(random), 97.0f * unit(random), 0.0f, 1.0f};
            s.layers[3][i] = {(unit(random) - 0.5f) * 1.6f, 0.0f, 3.0f * unit(random), 0.0f};
        }
        return s;
    }

    // The draw as a frame runs it: reach tiles, then the empty tiles and the occupied ones.
    std::vector<float> Draw(const DebrisMaterial& m, float ptime = 1.25f, int width = kWidth,
                            int height = kHeight) {
        if (!draw.Ready()) {
            ProgramBatch batch;
            draw.Compile(batch);
            batch.Finish();
        }
        EXPECT_TRUE(draw.Ready());
        const DebrisDrawInputs inputs{
            fx->Name(),
            atlas->Name(),
            {layers[0].Texture(), layers[1].Texture(), layers[2].Texture(), layers[3].Texture()},
            kAspect,
            ptime,
            1.0f / 60,
            {0, 0, width, height}};
        FloatCanvas canvas(width, height);
        canvas.Render([&] { draw.Run(m, inputs, reachTiles, quad); });
        return canvas.Read();
    }

    // One full-screen quad of a full-loop program.
    std::vector<float> DrawFullLoop(ShaderProgram& program, const DebrisMaterial& m,
                                    float ptime = 1.25f, int width = kWidth, int height = kHeight) {
        FloatCanvas canvas(width, height);
        canvas.Draw(program, [&] {
            const std::pair<const char*, GLuint> inputs[] = {
                {"fxTex", fx->Name()},          {"atlasTex", atlas->Name()},
                {"s0Tex", layers[0].Texture()}, {"s1Tex", layers[1].Texture()},
                {"s2Tex", layers[2].Texture()}, {"s3Tex", layers[3].Texture()}};
            for (int unit = 5; unit >= 0; --unit) {
                glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
                glBindTexture(GL_TEXTURE_2D, inputs[unit].second);
                glUniform1i(program.FindUniform(inputs[unit].first), unit);
            }
            glUniform4f(program.FindUniform("viewport"), 0.0f, 0.0f, static_cast<float>(width),
                        static_cast<float>(height));
            glUniform1f(program.FindUniform("aspect"), kAspect);
            glUniform1f(program.FindUniform("ptime"), ptime);
            glUniform1f(program.FindUniform("lastDt"), 1.0f / 60);
            SendDebrisMaterial(program, m);
        });
        for (int unit = 5; unit >= 0; --unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(GL_TEXTURE_2D, 0);
        }
        return canvas.Read();
    }

    static Vec4 At(const std::vector<float>& out, int x, int y) {
        const size_t at = (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
        return {out[at], out[at + 1], out[at + 2], out[at + 3]};
    }

    DebrisDraw draw;
    ScreenQuad quad;
    RenderTarget reachTiles;
    RenderTarget layers[4];
    std::optional<TestTexture> fx;
    std::optional<TestTexture> atlas;
};

class DebrisShapes : public DebrisDrawTest, public ::testing::WithParamInterface<int> {};

// Culling by tile changes nothing: the pieces a tile leaves out fail the early test at every
// pixel of it, and the rest are visited in the same order; an empty tile is the picture. Also
// where tile edges cut through pixels (333 x 187), and the pixel a tile's quad rasterises may
// place itself in the next tile.
TEST_P(DebrisShapes, TileByTileDrawEqualsTheFullLoopBitForBit) {
    const int shape = GetParam();
    const DebrisMaterial material = MaterialWithShape(shape);
    ShaderProgram full;
    ASSERT_TRUE(full.Compile(shaders::kPassVertex, FullLoopText(shape)));
    Load(Scattered(11 + static_cast<unsigned>(shape)));
    for (const auto& [width, height] : {std::pair{kWidth, kHeight}, std::pair{333, 187}}) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        const std::vector<float> fast = Draw(material, 1.25f, width, height);
        const std::vector<float> literal = DrawFullLoop(full, material, 1.25f, width, height);
        size_t changed = 0;
        for (size_t i = 0; i < fast.size(); i += 4) {
            changed += !std::equal(&fast[i], &fast[i] + 4, &literal[i]);
        }
        EXPECT_EQ(changed, 0u) << "of " << fast.size() / 4 << " pixels";
    }
    full.Release();
}

// The shape compiled in, as the frame draws it, against the shape chosen by mShape as the
// literal program does: the same operations, though the compiler may fuse a multiply and an
// add differently once the other shapes are gone (a few float ulps).
TEST_P(DebrisShapes, CompiledShapeMatchesTheUniformChoice) {
    const int shape = GetParam();
    const DebrisMaterial material = MaterialWithShape(shape);
    ShaderProgram compiled, chosen;
    ASSERT_TRUE(compiled.Compile(shaders::kPassVertex, FullLoopText(shape)));
    ASSERT_TRUE(chosen.Compile(shaders::kPassVertex, FullLoopText(-1)));
    Load(Scattered(23 + static_cast<unsigned>(shape)));
    const std::vector<float> a = DrawFullLoop(compiled, material);
    const std::vector<float> b = DrawFullLoop(chosen, material);
    float worst = 0.0f;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max(worst, std::abs(a[i] - b[i]));
    }
    EXPECT_LT(worst, 1e-5f);
    compiled.Release();
    chosen.Release();
}

INSTANTIATE_TEST_SUITE_P(Shapes, DebrisShapes, ::testing::Range(0, 9),
                         [](const auto& test) { return "Shape" + std::to_string(test.param); });

class DebrisPicture : public DebrisDrawTest {
  protected:
    // One live piece at (x, y), depth z, size 0.05, at rest, all others dead.
    void One(float x, float y, float z) {
        PieceState s;
        s.layers[0][40] = {x, y, 0.0f, 0.0f};
        s.layers[1][40] = {0.8f, 1.0f, 0.0f, 0.0f};
        s.layers[2][40] = {0.05f, 3.0f, 0.0f, 1.0f};
        s.layers[3][40] = {z, 0.0f, 0.0f, 0.0f};
        Load(s);
    }
    DebrisMaterial material = DebrisMaterials()[1]; // "Solid": opaque shards
};

TEST_F(DebrisPicture, NoLivePiecesGiveThePictureClampedToPremultiplied) {
    Load(PieceState{});
    // A picture whose colour exceeds its alpha, as no valid premultiplied colour does.
    std::vector<float> invalid(static_cast<size_t>(kWidth) * kHeight * 4);
    for (size_t i = 0; i < invalid.size(); i += 4) {
        invalid[i] = 0.9f;
        invalid[i + 1] = 0.2f;
        invalid[i + 2] = 0.4f;
        invalid[i + 3] = 0.5f;
    }
    fx.emplace(kWidth, kHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, invalid.data(), GL_LINEAR);
    const std::vector<float> out = Draw(material);
    for (int x : {0, 100, 319}) {
        EXPECT_EQ(At(out, x, 90), (Vec4{0.5f, 0.2f, 0.4f, 0.5f}));
    }
}

// In front (z below -0.05) a piece covers the opaque picture; behind, it shows only where the
// picture is transparent.
TEST_F(DebrisPicture, FrontPiecesCoverThePictureAndBackOnesHideBehindIt) {
    const std::vector<float> none = [&] {
        Load(PieceState{});
        return Draw(material);
    }();
    struct Case {
        const char* name;
        float x, z;
        bool shows;
    };
    const Case cases[] = {{"in front of the opaque half", 0.25f, -0.5f, true},
                          {"behind the opaque half", 0.25f, 0.5f, false},
                          {"behind, over the transparent half", 0.75f, 0.5f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        One(c.x, 0.5f, c.z);
        const std::vector<float> out = Draw(material);
        // Where the piece lands on the picture: nearer pieces spread away from the centre.
        const float persp = 2.0f / std::max(2.0f + c.z, 0.35f);
        const float centre = kAspect / 2 + (c.x * kAspect - kAspect / 2) * persp;
        const int px = static_cast<int>(centre / kAspect * kWidth);
        EXPECT_EQ(At(out, px, 90) != At(none, px, 90), c.shows);
    }
}

// A piece low over the floor casts a soft shadow on the bottom 8% of the frame, beside it as
// well as under it; a piece high up casts none, and nothing shades the frame above the band.
TEST_F(DebrisPicture, FloorShadowOnlyNearTheFloor) {
    // Over the transparent half, 0.1 frame heights to the right of the piece: beyond its own
    // reach (1.7 x its size), well within its shadow.
    const int column = static_cast<int>((0.8f * kAspect + 0.1f) / kAspect * kWidth);
    for (const auto& [y, shadow] : {std::pair{0.06f, true}, std::pair{0.5f, false}}) {
        SCOPED_TRACE(y);
        One(0.8f, y, 0.0f); // at depth 0 the piece is drawn where it is
        const std::vector<float> out = Draw(material);
        EXPECT_EQ(At(out, column, 2)[3] > 0.01f, shadow) << "in the band";
        EXPECT_EQ(At(out, column, 20)[3], 0.0f) << "above the band";
    }
}

// "Digital" blocks snap to a grid of their own size: moving a piece within one cell of it
// moves nothing.
TEST_F(DebrisPicture, DigitalSnapsToItsGrid) {
    const DebrisMaterial digital = DebrisMaterials()[9];
    Load(PieceState{});
    const std::vector<float> none = Draw(digital, 0.0f);
    // Size 0.05 at depth 0: cells 0.05 frame heights wide, both positions in cell (28, 10),
    // over the transparent half.
    One(1.4f / kAspect, 0.51f, 0.0f);
    const std::vector<float> a = Draw(digital, 0.0f);
    One(1.404f / kAspect, 0.512f, 0.0f);
    const std::vector<float> b = Draw(digital, 0.0f);
    EXPECT_NE(a, none) << "the block shows";
    EXPECT_EQ(a, b);
}

} // namespace
