// Whole frames through plugMain, as a host runs them: pixels and the host's GL state.

#include "tests/support/gl_fixture.h"
#include "tests/support/host_harness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using Rgba = std::array<float, 4>;

class FrameTest : public GlTest {};

// "Mix" 0 is the dry picture: the input itself, byte for byte, whatever the body's ride, the
// overlays and the blob source do, on a textured square moving over changing grain (Studio 3D
// and debris, which come after the body, are off).
TEST_F(FrameTest, MixZeroIsTheInputWhateverElseIsSet) {
    struct Case {
        const char* name;
        float inertia, smear, volume, blobSource, curves, scope;
    };
    const Case cases[] = {
        {"defaults", 1.0f, 0.3f, 0.0f, 0.0f, 0.7f, 0.0f},
        {"the strongest ride", 2.0f, 0.3f, 0.0f, 0.0f, 0.7f, 0.0f},
        {"no ride", 0.0f, 0.3f, 0.0f, 0.0f, 0.7f, 0.0f},
        {"smear and volume", 1.0f, 1.0f, 1.0f, 0.0f, 0.7f, 0.0f},
        {"bright blobs, full curves", 1.0f, 0.3f, 0.0f, 1.0f, 1.0f, 0.0f},
        {"a keyed person riding", 2.0f, 0.3f, 0.0f, 2.0f, 0.7f, 1.0f},
    };
    constexpr int kWidth = 160, kHeight = 90;
    HostHarness host(kWidth, kHeight, kWidth, kHeight);
    ASSERT_TRUE(host.Instantiate());
    ASSERT_EQ(host.SetParam("Mix", 0.0f), ffgl::kSuccess);
    std::vector<uint8_t> input(kWidth * kHeight * 4);
    int frame = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::pair<const char*, float> settings[] = {
            {"Inertia", c.inertia},        {"Smear", c.smear},   {"Volume_3D", c.volume},
            {"Blob_Source", c.blobSource}, {"Curves", c.curves}, {"Scope", c.scope}};
        for (const auto& [name, value] : settings) {
            ASSERT_EQ(host.SetParam(name, value), ffgl::kSuccess) << name;
        }
        size_t differing = 0;
        for (int step = 0; step < 8; ++step, ++frame) {
            const int left = 20 + 5 * (frame % 16);
            host.SetPicture([left, frame](int x, int y) {
                const float grain = static_cast<float>((x * 13 + y * 7 + frame * 5) % 11) / 80.0f;
                if (x >= left && x < left + 30 && y >= 30 && y < 60) {
                    const float stripe = ((x - left) / 3 + y / 4) % 2 == 0 ? 0.9f : 0.4f;
                    return Rgba{stripe, 0.8f - stripe * 0.5f, 0.3f + grain, 1.0f};
                }
                return Rgba{0.1f + grain, 0.15f, 0.2f + grain, 0.6f};
            });
            ASSERT_EQ(host.Frame(frame / 30.0), ffgl::kSuccess);
            glBindTexture(GL_TEXTURE_2D, host.InputTexture());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, input.data());
            glBindTexture(GL_TEXTURE_2D, 0);
            const std::vector<uint8_t> out = host.ReadOutput();
            for (size_t i = 0; i < out.size(); ++i) {
                differing += out[i] != input[i] ? 1u : 0u;
            }
        }
        EXPECT_EQ(differing, 0u) << "bytes that differ from the input";
    }
}

TEST_F(FrameTest, SmearTrailsBrightContentToTheRight) {
    constexpr int kWidth = 500;
    HostHarness host(kWidth, 100, kWidth, 100);
    ASSERT_TRUE(host.Instantiate());
    host.SetPicture([](int x, int) {
        const float v = x == 200 ? 1.0f : 0.0f;
        return Rgba{v, v, v, 1.0f};
    });
    ASSERT_EQ(host.SetParam("Smear", 1.0f), ffgl::kSuccess);
    ASSERT_EQ(host.Frame(0.0), ffgl::kSuccess);
    KeepImage(host, "smear");
    const std::vector<uint8_t> out = host.ReadOutput();
    auto red = [&](int x) { return out[(50 * kWidth + static_cast<size_t>(x)) * 4] / 255.0f; };
    // Tap k reads 0.004 × k of the width (2 pixels here) to the left, weighted 1 − k/7.
    EXPECT_NEAR(red(200), 1.0f, 1.0f / 255);
    for (int k = 1; k <= 5; ++k) {
        EXPECT_NEAR(red(200 + 2 * k), 1.0f - k / 7.0f, 1.5f / 255) << "tap " << k;
    }
    EXPECT_NEAR(red(199), 0.0f, 1.0f / 255) << "nothing trails to the left";
    EXPECT_NEAR(red(200 + 12), 0.0f, 1.0f / 255) << "the trail ends at 0.02 of the width";

    ASSERT_EQ(host.SetParam("Smear", 0.0f), ffgl::kSuccess);
    ASSERT_EQ(host.Frame(1.0 / 60.0), ffgl::kSuccess);
    EXPECT_NEAR(host.ReadOutput()[(50 * kWidth + 202) * 4] / 255.0f, 0.0f, 1.0f / 255);
}

// A one-pixel checkerboard drawn at half size averages to grey, where drawn directly it stays
// a checkerboard: grey everywhere shows the half-size target was used and copied up over
// the whole viewport.
TEST_F(FrameTest, HalfRenderScaleStillFillsTheViewport) {
    HostHarness host(1920, 1080, 1920, 1080);
    ASSERT_TRUE(host.Instantiate());
    host.SetPicture([](int x, int y) {
        const float v = (x + y) % 2 == 0 ? 1.0f : 0.0f;
        return Rgba{v, v, v, 1.0f};
    });
    ASSERT_EQ(host.SetParam("Mix", 0.0f), ffgl::kSuccess);
    ASSERT_EQ(host.SetParam("Render_Scale", 3.0f), ffgl::kSuccess); // "50%"
    host.EnterFrameState();
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f); // what the host had before must be covered
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    ASSERT_EQ(host.Frame(0.0), ffgl::kSuccess);
    const std::vector<uint8_t> out = host.ReadOutput();
    size_t notGrey = 0;
    for (size_t i = 0; i < out.size(); i += 4) {
        notGrey +=
            std::abs(out[i] - 128) > 3 || std::abs(out[i + 1] - 128) > 3 || out[i + 3] != 255;
    }
    EXPECT_EQ(notGrey, 0u);
}

// Hosts send values unchecked. Whatever arrives in "Inertia", "Studio_3D" or "Edge_Smooth",
// every pixel stays a finite number, even on a half-float host framebuffer where nothing
// clamps it, and nothing poisoned is carried into the frames after.
TEST_F(FrameTest, NonFiniteParametersKeepEveryPixelFinite) {
    HostHarness host(160, 90, 160, 90, 0, 0, GL_RGBA16F);
    ASSERT_TRUE(host.Instantiate());
    ASSERT_EQ(host.SetParam("Scope", 1.0f), ffgl::kSuccess); // the disc's alpha is the body
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    int frame = 0;
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i, ++frame) {
            host.SetPicture([frame](int x, int y) {
                const float r = std::hypot(x - 50.0f - 2.0f * frame, y - 45.0f);
                return Rgba{0.9f, 0.5f, 0.3f, std::clamp((30.0f - r) / 6.0f, 0.0f, 1.0f)};
            });
            ASSERT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
            for (float value : host.ReadOutputFloats()) {
                ASSERT_TRUE(std::isfinite(value)) << "frame " << frame;
            }
        }
    };
    for (const char* name : {"Inertia", "Studio_3D", "Edge_Smooth"}) {
        for (float value : {nan, inf, -inf, 1e30f, -1e30f, -1.0f, 5.0f}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(value));
            ASSERT_EQ(host.SetParam(name, value), ffgl::kSuccess);
            run(3);
        }
        ASSERT_EQ(host.SetParam(name, 1.0f), ffgl::kSuccess);
        run(3);
    }
}

// A keyer's alpha that flickers between two values from frame to frame: the stabiliser holds
// it, so with "Edge_Smooth" 0.8 the output flickers less than with 0, where the key passes
// as it comes.
TEST_F(FrameTest, EdgeSmoothSteadiesAFlickeringKey) {
    auto flicker = [](float edgeSmooth) {
        HostHarness host(96, 54, 96, 54);
        EXPECT_TRUE(host.Instantiate());
        host.SetParam("Scope", 1.0f);
        host.SetParam("Mix", 0.0f); // the output is the current input: the held copy
        host.SetParam("Inertia", 0.0f);
        host.SetParam("Edge_Smooth", edgeSmooth);
        float total = 0.0f;
        std::vector<uint8_t> last;
        for (int frame = 0; frame < 12; ++frame) {
            const float alpha = frame % 2 == 0 ? 0.6f : 0.8f;
            host.SetPicture([alpha](int x, int y) {
                const bool inside = std::hypot(x - 48.0f, y - 27.0f) < 20.0f;
                return Rgba{0.8f, 0.6f, 0.4f, inside ? alpha : 0.0f};
            });
            EXPECT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
            const std::vector<uint8_t> out = host.ReadOutput();
            if (frame >= 6) {
                const size_t centre = (27 * 96 + 48) * 4 + 3;
                total += std::abs(out[centre] - last[centre]) / 255.0f;
            }
            last = out;
        }
        return total / 6.0f;
    };
    const float unheld = flicker(0.0f);
    const float held = flicker(0.8f);
    EXPECT_NEAR(unheld, 0.2f, 2.0f / 255);
    EXPECT_LT(held, unheld * 0.75f);
}

// Odd but legal sizes: a correct small picture, no GL error and the host's state untouched.
TEST_F(FrameTest, ExtremeSizesRenderCleanly) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    struct Case {
        const char* name;
        int outputWidth, outputHeight, pictureWidth, pictureHeight;
    };
    const Case cases[] = {
        {"1 x 1 viewport", 1, 1, 64, 64},
        {"1 x 1 texture", 64, 36, 1, 1},
        {"widest viewport", maxSize, 16, 64, 16},
        {"picture inside a larger texture", 64, 36, 50, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostHarness host(c.outputWidth, c.outputHeight, c.pictureWidth, c.pictureHeight,
                         c.pictureWidth + (c.pictureWidth == 50 ? 14 : 0),
                         c.pictureHeight + (c.pictureHeight == 30 ? 6 : 0));
        ASSERT_TRUE(host.Instantiate());
        host.SetPicture([](int, int) { return Rgba{0.2f, 0.6f, 0.4f, 1.0f}; });
        ASSERT_EQ(host.SetParam("Mix", 0.0f), ffgl::kSuccess);
        for (int frame = 0; frame < 2; ++frame) {
            EXPECT_EQ(host.Frame(frame / 60.0), ffgl::kSuccess);
        }
        const std::vector<uint8_t> out = host.ReadOutput();
        const size_t width = static_cast<size_t>(c.outputWidth);
        const size_t centre = (static_cast<size_t>(c.outputHeight / 2) * width + width / 2) * 4;
        EXPECT_NEAR(out[centre], 51, 1);
        EXPECT_NEAR(out[centre + 1], 153, 1);
    }
}

} // namespace

// Every material, on a keyed figure that moves so that pieces are born, flown and drawn: the
// output stays finite on a half-float host framebuffer, at full and at half "Render_Scale",
// and the pieces add coverage to what "None" draws.
TEST_F(FrameTest, EveryDebrisMaterialDrawsFinitePieces) {
    const char* const materials[] = {"None",       "Auto",   "Fragment",  "Solid",
                                     "Leaf Paper", "Water",  "Viscous",   "Gas Fire",
                                     "Light",      "Sparks", "Sand Dust", "Digital"};
    for (float renderScale : {1.0f, 3.0f}) { // "Full", "50%"
        float coveredWithout = 0.0f;
        for (int option = 0; option <= 11; ++option) {
            SCOPED_TRACE(std::string(materials[option]) + " at scale option " +
                         std::to_string(renderScale));
            HostHarness host(128, 72, 128, 72, 0, 0, GL_RGBA16F);
            ASSERT_TRUE(host.Instantiate());
            ASSERT_EQ(host.SetParam("Scope", 1.0f), ffgl::kSuccess);
            ASSERT_EQ(host.SetParam("Material", static_cast<float>(option)), ffgl::kSuccess);
            ASSERT_EQ(host.SetParam("Debris", 1.0f), ffgl::kSuccess);
            ASSERT_EQ(host.SetParam("Render_Scale", renderScale), ffgl::kSuccess);
            float covered = 0.0f;
            for (int frame = 0; frame < 8; ++frame) {
                host.SetPicture([frame](int x, int y) {
                    const float r = std::hypot(x - 30.0f - 6.0f * frame, y - 36.0f);
                    return Rgba{0.9f, 0.5f, 0.3f, std::clamp((20.0f - r) / 3.0f, 0.0f, 1.0f)};
                });
                ASSERT_EQ(host.Frame(frame / 30.0), ffgl::kSuccess);
                const std::vector<float> out = host.ReadOutputFloats();
                covered = 0.0f;
                for (size_t i = 0; i < out.size(); ++i) {
                    ASSERT_TRUE(std::isfinite(out[i])) << "frame " << frame;
                    covered += i % 4 == 3 ? out[i] : 0.0f;
                }
            }
            if (option == 0) {
                coveredWithout = covered;
            } else {
                EXPECT_GT(covered, coveredWithout + 10.0f) << "no pieces to be seen";
            }
        }
    }
}
