// The presence field's background model, drawn on a small grid of its own: what stays is
// absorbed after about 20 seconds at any frame rate (5 at the start), what passes by leaves
// the background alone, and neither sensor noise nor a shadow counts as presence.

#include "framework/field_size.h"
#include "framework/passes/presence_field.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace {

using Rgb = std::array<float, 3>;

constexpr int kGridHeight = 16; // the smallest grid: 480 × 16
constexpr float kAbsorbSeconds = 20.0f;

// The input has the grid's size, so each field texel's four taps read one input texel.
class PresenceFieldTest : public GlTest {
  protected:
    void SetUp() override {
        GlTest::SetUp();
        ASSERT_TRUE(presence.presenceProgram.Compile(shaders::kPassVertex, shaders::kPresence));
        ASSERT_TRUE(quad.Create());
        ASSERT_TRUE(presence.Setup(kGridHeight));
        ASSERT_TRUE(input.Create());
        glBindTexture(GL_TEXTURE_2D, input.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, kFieldWidth, kGridHeight, 0, GL_RGBA, GL_FLOAT,
                     nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        pixels.resize(static_cast<size_t>(kFieldWidth) * kGridHeight * 4);
    }
    void TearDown() override {
        input.Release();
        presence.Release();
        presence.presenceProgram.Release();
        quad.Release();
        GlTest::TearDown();
    }

    // One frame of a picture that is `colour` everywhere, plus per-channel noise of up to
    // +-noise, `dt` seconds after the last.
    void Show(const Rgb& colour, float dt, float noise = 0.0f) {
        std::uniform_real_distribution<float> jitter(-noise, noise);
        for (size_t i = 0; i < pixels.size(); i += 4) {
            for (size_t k = 0; k < 3; ++k) {
                pixels[i + k] = colour[k] + (noise > 0.0f ? jitter(random) : 0.0f);
            }
            pixels[i + 3] = 1.0f;
        }
        glBindTexture(GL_TEXTURE_2D, input.Get());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kFieldWidth, kGridHeight, GL_RGBA, GL_FLOAT,
                        pixels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        presence.Run(quad, {input.Get(), {1.0f, 1.0f}, dt});
    }
    void ShowFor(const Rgb& colour, float seconds, float dt, float noise = 0.0f) {
        const int frames = static_cast<int>(std::lround(seconds / dt));
        for (int i = 0; i < frames; ++i) {
            Show(colour, dt, noise);
        }
    }
    const RenderTarget& State() const { return presence.State(); }
    // The smallest and the largest foreground anywhere on the grid.
    std::pair<float, float> ForegroundRange() const {
        const std::vector<float> field =
            ReadTextureFloats(State().Texture(), kFieldWidth, kGridHeight);
        std::pair<float, float> range{1.0f, 0.0f};
        for (size_t i = 0; i < field.size(); i += 4) {
            range = {std::min(range.first, field[i]), std::max(range.second, field[i])};
        }
        return range;
    }
    float MinForeground() const { return ForegroundRange().first; }
    float MaxForeground() const { return ForegroundRange().second; }
    Rgb Background() const {
        const std::vector<float> model =
            ReadTextureFloats(presence.presencePrimaryPair[presence.presenceIndex].Texture(),
                              kFieldWidth, kGridHeight);
        return {model[0], model[1], model[2]};
    }

    ScreenQuad quad;
    PresenceField presence;
    GlTexture input;
    std::vector<float> pixels;
    std::mt19937 random{7};
};

const Rgb kGround = {0.45f, 0.47f, 0.42f};
const Rgb kCoat = {0.75f, 0.2f, 0.15f};

TEST_F(PresenceFieldTest, WhatStaysIsAbsorbedAfterItsTimeAtAnyFrameRate) {
    // The newcomer counts as background once its weight, 1 − (1 − dt/T)^k, reaches 0.35: after
    // T × −ln 0.65 = 20 s, less half a frame. Checking 2 s either side leaves room for that
    // and for float rounding of the weights.
    for (float fps : {10.0f, 30.0f, 60.0f}) {
        SCOPED_TRACE(fps);
        const float dt = 1.0f / fps;
        presence.presenceRestart = true;
        ShowFor(kGround, 50.0f, 0.5f); // past the fast start: the slow rate from here on
        EXPECT_EQ(MaxForeground(), 0.0f);

        ShowFor(kCoat, kAbsorbSeconds - 2.0f, dt);
        EXPECT_GT(MinForeground(), 0.99f) << "a person standing still is still there";
        ShowFor(kCoat, 4.0f, dt);
        EXPECT_EQ(MaxForeground(), 0.0f) << "absorbed into the background";
    }
}

TEST_F(PresenceFieldTest, PassersByLeaveTheBackgroundAlone) {
    const float dt = 1.0f / 30.0f;
    ShowFor(kGround, 30.0f, dt);
    ShowFor(kCoat, 5.0f, dt);
    EXPECT_GT(MinForeground(), 0.99f);
    Show(kGround, dt);
    EXPECT_EQ(MaxForeground(), 0.0f) << "gone the frame it leaves";
    const Rgb background = Background();
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_NEAR(background[k], kGround[k], 1e-4f);
    }
}

TEST_F(PresenceFieldTest, AtTheStartEitherSideChangesAfterFiveSeconds) {
    // Before the scene has been learned for 5 / ln 2 seconds the weights move at that rate:
    // the first-seen side halves in 5 s, whichever it is.
    const float dt = 0.1f;
    // A walker stands where the model starts, then leaves: the ground shows through after 5 s.
    presence.presenceRestart = true;
    ShowFor(kCoat, 1.0f, dt);
    ShowFor(kGround, 4.0f, dt);
    EXPECT_GT(MinForeground(), 0.99f) << "the place it left still differs from it";
    ShowFor(kGround, 2.0f, dt);
    EXPECT_EQ(MaxForeground(), 0.0f);
    // Someone walks in a second after the start and stands: still there 4 s on.
    presence.presenceRestart = true;
    ShowFor(kGround, 1.0f, dt);
    ShowFor(kCoat, 4.0f, dt);
    EXPECT_GT(MinForeground(), 0.99f);
}

TEST_F(PresenceFieldTest, OthersCrossingAPlaceDoNotRestartItsLearning) {
    // The walker seen at the start leaves; the ground that shows through is learned as the
    // candidate. Others cross the place now and then: each is foreground while there, and the
    // ground still takes over in its 5 s, not 5 s after the last of them.
    const Rgb jacket = {0.1f, 0.2f, 0.7f};
    const float dt = 0.1f;
    presence.presenceRestart = true;
    ShowFor(kCoat, 1.0f, dt);
    for (int crossing = 0; crossing < 3; ++crossing) {
        ShowFor(kGround, 1.5f, dt);
        Show(jacket, dt);
        EXPECT_GT(MinForeground(), 0.99f) << "someone crossing is there";
    }
    ShowFor(kGround, 1.5f, dt);
    EXPECT_EQ(MaxForeground(), 0.0f) << "the place the first walker left is background";
}

TEST_F(PresenceFieldTest, WhatComesAndGoesOftenIsBackground) {
    // A flag in the wind: two colours in turn for a minute. The second has its share of the
    // weight by then (about 0.43 of it), so neither stands out; a third colour does.
    const float dt = 0.1f;
    ShowFor(kGround, 10.0f, dt);
    for (int i = 0; i < 600; ++i) {
        Show(i % 2 == 0 ? kGround : kCoat, dt);
    }
    Show(kCoat, dt);
    EXPECT_EQ(MaxForeground(), 0.0f);
    Show(kGround, dt);
    EXPECT_EQ(MaxForeground(), 0.0f);
    Show({0.1f, 0.3f, 0.8f}, dt);
    EXPECT_GT(MinForeground(), 0.99f);
}

TEST_F(PresenceFieldTest, NoiseAndShadowsAreNotPresence) {
    const float dt = 1.0f / 30.0f;
    ShowFor(kGround, 10.0f, dt, 6.0f / 255.0f); // camera grain, new every frame
    float most = 0.0f;
    for (int i = 0; i < 30; ++i) {
        Show(kGround, dt, 6.0f / 255.0f);
        most = std::max(most, MaxForeground());
    }
    EXPECT_EQ(most, 0.0f);

    // Shade: the same hue at three quarters of the light.
    Show({kGround[0] * 0.75f, kGround[1] * 0.75f, kGround[2] * 0.75f}, dt);
    EXPECT_EQ(MaxForeground(), 0.0f);
    // As light, another hue.
    Show({kGround[2], kGround[1], kGround[0] + 0.1f}, dt);
    EXPECT_GT(MinForeground(), 0.99f);
}

TEST_F(PresenceFieldTest, ARestartLearnsTheNextFrameAsTheBackground) {
    const float dt = 1.0f / 30.0f;
    ShowFor(kGround, 30.0f, dt);
    Show(kCoat, dt);
    EXPECT_GT(MinForeground(), 0.99f);
    presence.presenceRestart = true;
    Show(kCoat, dt);
    EXPECT_EQ(MaxForeground(), 0.0f);
}

} // namespace
