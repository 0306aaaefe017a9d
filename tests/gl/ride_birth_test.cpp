// The ride's birth search on its own: for every whole-texel motion it tries, how many of the
// lattice points that changed unexplained last frame it explains, against the same count made
// here over the whole lattice. The search walks only the spans of the lattice's rows that hold
// such points, so the marks sit where a span can go wrong: the first and the last lattice
// column, a row with one point, rows with none, and marks off the lattice, which never count.

#include "framework/field_size.h"
#include "framework/pass_draw.h"
#include "framework/passes/ride_layers.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kGridHeight = 40; // lattice rows at y = 3, 9, ..., 39
constexpr float kNoise = 0.03f; // the ride's luma noise, as the shaders have it

class RideBirthTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(rowsProgram.Compile(shaders::kPassVertex, shaders::kRideBirthRows));
        ASSERT_TRUE(birthProgram.Compile(shaders::kPassVertex, shaders::kRideBirth));
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(rows.Allocate(RideLatticeRows(kGridHeight), 1, GL_RGBA32F));
        ASSERT_TRUE(search.Allocate(kRideBirthSearch, kRideBirthSearch, GL_RGBA32F));
    }
    void TearDown() override {
        search.Release();
        rows.Release();
        quad.Release();
        birthProgram.Release();
        rowsProgram.Release();
        GlTest::TearDown();
    }

    ShaderProgram rowsProgram;
    ShaderProgram birthProgram;
    ScreenQuad quad;
    RenderTarget rows;
    RenderTarget search;
};

// Luma in steps of 1/64, so that no difference lies near the noise threshold.
std::vector<float> RandomLuma(std::mt19937& random) {
    std::uniform_int_distribution<int> step(0, 64);
    std::vector<float> luma(static_cast<size_t>(kFieldWidth) * kGridHeight * 4, 1.0f);
    for (size_t i = 0; i < luma.size(); i += 4) {
        luma[i] = static_cast<float>(step(random)) / 64.0f;
    }
    return luma;
}

float LumaAt(const std::vector<float>& luma, int x, int y) {
    x = std::clamp(x, 0, kFieldWidth - 1);
    y = std::clamp(y, 0, kGridHeight - 1);
    return luma[(static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4];
}

TEST_F(RideBirthTest, CountsEveryMarkedLatticePointForEveryMotion) {
    std::mt19937 random(11);
    const std::vector<float> last = RandomLuma(random);
    // This frame: last frame's luma moved by (3, -2) where the marks are, noise elsewhere.
    std::vector<float> now = RandomLuma(random);
    const int lastColumn =
        kRideLatticeStep / 2 + kRideLatticeStep * (kFieldWidth / kRideLatticeStep - 1);
    const std::vector<std::pair<int, int>> marked = {
        {3, 3},           {lastColumn, 3}, // a row's first and last lattice columns
        {lastColumn, 15},                  // a row with one point, at its end
        {3, 21},                           // and one at its start
        {99, 27},         {105, 27},       {201, 27}, {447, 27}, // a row of several
        {4, 33},          {99, 34},                              // off the lattice: never counted
        {3, 39},          {57, 39},                              // the last row
    };
    std::vector<uint8_t> layers(static_cast<size_t>(kFieldWidth) * kGridHeight * 4, 0);
    for (const auto& [x, y] : marked) {
        layers[(static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4 + 1] = 255;
        const int tx = std::min(x + 3, kFieldWidth - 1);
        const int ty = std::max(y - 2, 0);
        now[(static_cast<size_t>(ty) * kFieldWidth + static_cast<size_t>(tx)) * 4] =
            LumaAt(last, x, y);
    }
    const TestTexture layerTex(kFieldWidth, kGridHeight, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE,
                               layers.data());
    const TestTexture lumaTex(kFieldWidth, kGridHeight, GL_RGBA16F, GL_RGBA, GL_FLOAT, now.data());
    const TestTexture lastLumaTex(kFieldWidth, kGridHeight, GL_RGBA16F, GL_RGBA, GL_FLOAT,
                                  last.data());
    // What the textures hold, as the shaders read it.
    const std::vector<float> nowHeld = ReadTextureFloats(lumaTex.Name(), kFieldWidth, kGridHeight);
    const std::vector<float> lastHeld =
        ReadTextureFloats(lastLumaTex.Name(), kFieldWidth, kGridHeight);

    DrawPass(rows, rowsProgram, quad, {{0, "layerTex", layerTex.Name()}}, nullptr);
    DrawPass(search, birthProgram, quad,
             {{0, "layerTex", layerTex.Name()},
              {1, "lumaTex", lumaTex.Name()},
              {2, "lastLumaTex", lastLumaTex.Name()},
              {3, "rowsTex", rows.Texture()}},
             nullptr);
    const std::vector<float> counts =
        ReadTextureFloats(search.Texture(), kRideBirthSearch, kRideBirthSearch);

    const int half = kRideBirthSearch / 2;
    for (int vy = -half; vy <= half; ++vy) {
        for (int vx = -half; vx <= half; ++vx) {
            float explained = 0.0f;
            float count = 0.0f;
            for (int y = kRideLatticeStep / 2; y < kGridHeight; y += kRideLatticeStep) {
                for (int x = kRideLatticeStep / 2; x < kFieldWidth; x += kRideLatticeStep) {
                    const size_t at =
                        (static_cast<size_t>(y) * kFieldWidth + static_cast<size_t>(x)) * 4;
                    if (layers[at + 1] < 128) {
                        continue;
                    }
                    count += 1.0f;
                    if (std::abs(LumaAt(nowHeld, x + vx, y + vy) - LumaAt(lastHeld, x, y)) <
                        kNoise) {
                        explained += 1.0f;
                    }
                }
            }
            SCOPED_TRACE("motion " + std::to_string(vx) + ", " + std::to_string(vy));
            const size_t texel =
                static_cast<size_t>(vy + half) * kRideBirthSearch + static_cast<size_t>(vx + half);
            EXPECT_EQ(counts[texel * 4], explained);
            EXPECT_EQ(counts[texel * 4 + 1], count);
        }
    }
    const size_t moved = static_cast<size_t>(-2 + half) * kRideBirthSearch + (3 + half);
    EXPECT_EQ(counts[moved * 4], counts[moved * 4 + 1]) << "the motion that moved them all";
}

} // namespace
