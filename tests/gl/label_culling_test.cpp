// The label shader skips blob work that cannot reach a pixel. Skipping must never change a
// pixel: the output with culling equals the full loop's exactly.

#include "effect/blob_uniforms.h"
#include "shaders/shader_sources.h"
#include "tests/support/gl_test.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

// Draws the label shader twice over the same synthetic picture and the same sixteen blobs, with
// LabelProgramText given true and then false, and compares the two float readbacks value by value.
// A second count measures the first result against the input picture, so that two untouched
// pictures cannot pass as equal. Each parameter set supplies a frame size and the Labels and
// Curves strengths, which select whether plates, connectors or both are drawn.
struct CullingCase {
    const char* name;
    int width, height;
    float labels, curves;
};

class LabelCullingTest : public GlTest, public ::testing::WithParamInterface<CullingCase> {};

TEST_P(LabelCullingTest, CulledOutputEqualsTheFullLoop) {
    const CullingCase& c = GetParam();
    const int kWidth = c.width;
    const int kHeight = c.height;
    std::vector<float> picture(static_cast<size_t>(kWidth) * static_cast<size_t>(kHeight) * 4);
    for (size_t i = 0; i < picture.size(); i += 4) {
        // The ramp repeats every 97 pixels, which divides none of the frame widths, so the pattern
        // shifts from row to row: at width 320, row 1 starts at 29/97.
        const float v = static_cast<float>((i / 4) % 97) / 97.0f;
        picture[i] = v;
        picture[i + 1] = 1.0f - v;
        picture[i + 2] = 0.3f;
        picture[i + 3] = 1.0f;
    }
    TestTexture input(kWidth, kHeight, GL_RGBA32F, GL_RGBA, GL_FLOAT, picture.data(), GL_LINEAR);

    // Sixteen blobs spread over the frame, some touching the edges, ids with and without a box.
    float boxes[16][4];
    float info[16][4];
    for (int i = 0; i < 16; ++i) {
        // The wrap scatters the blobs instead of lining them up: blob 3 gets 0.07 + 0.93 = 1.00,
        // which wraps to 0.05.
        const float x = std::fmod(0.07f + 0.31f * i, 0.95f);
        const float y = std::fmod(0.11f + 0.47f * i, 0.9f);
        boxes[i][0] = x;
        boxes[i][1] = y;
        boxes[i][2] = x + 0.04f + 0.01f * (i % 3);
        boxes[i][3] = y + 0.05f;
        // Runs from 0.3 to 0.9, so the blobs differ in strength and none reaches 1.
        info[i][0] = 0.3f + 0.04f * i;
        info[i][1] = static_cast<float>(i + 1);
        info[i][2] = 0.01f;
        info[i][3] = 0.5f;
    }

    std::vector<float> results[2];
    for (int variant = 0; variant < 2; ++variant) {
        ShaderProgram program;
        ASSERT_TRUE(
            program.Compile(shaders::kEffectVertex, LabelProgramText(variant == 0).c_str()));
        FloatCanvas canvas(kWidth, kHeight);
        canvas.Draw(program, [&] {
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, input.Name());
            glUniform1i(program.FindUniform("inputTexture"), 0);
            glUniform2f(program.FindUniform("maxUV"), 1.0f, 1.0f);
            glUniform2f(program.FindUniform("resolution"), kWidth, kHeight);
            glUniform1f(program.FindUniform("Labels"), c.labels);
            glUniform1f(program.FindUniform("Curves"), c.curves);
            glUniform1f(program.FindUniform("Smear"), 0.3f);
            glUniform1f(program.FindUniform("Mix"), 1.0f);
            const float resolution[2] = {static_cast<float>(kWidth), static_cast<float>(kHeight)};
            SendBlobUniforms(program, boxes, info, kBlobSlots, resolution, c.labels, c.curves);
        });
        glBindTexture(GL_TEXTURE_2D, 0);
        results[variant] = canvas.Read();
        program.Release();
    }
    size_t differing = 0;
    for (size_t i = 0; i < results[0].size(); ++i) {
        // Compared without a tolerance, since the claim is equality. A NaN would count as
        // differing even when both variants produce it.
        differing += results[0][i] != results[1][i] ? 1u : 0u;
    }
    EXPECT_EQ(differing, 0u);
    // And the picture has connectors and plates in it at all.
    size_t changed = 0;
    // Looks at red alone, the first float of each pixel.
    for (size_t i = 0; i < picture.size(); i += 4) {
        changed += std::abs(results[0][i] - picture[i]) > 0.05f ? 1u : 0u;
    }
    EXPECT_GT(changed, 2000u);
}

// CurvesOnly keeps Labels at 0.5 because plates appear only above one half, while PlatesOnly turns
// the connectors off with Curves at 0.
INSTANTIATE_TEST_SUITE_P(Frames, LabelCullingTest,
                         ::testing::Values(CullingCase{"Landscape", 320, 180, 1.0f, 0.7f},
                                           CullingCase{"Portrait", 180, 320, 1.0f, 0.7f},
                                           CullingCase{"Wide", 640, 160, 1.0f, 0.7f},
                                           CullingCase{"PlatesOnly", 320, 180, 1.0f, 0.0f},
                                           CullingCase{"CurvesOnly", 320, 180, 0.5f, 1.0f}),
                         [](const ::testing::TestParamInfo<CullingCase>& test) {
                             return std::string(test.param.name);
                         });

} // namespace
