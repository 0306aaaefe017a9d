// The host's GPU side in isolation: what the effect finds in the input texture (premultiplied,
// bottom row first as GL addresses it, magenta padding past the picture) and how the host
// framebuffer comes back (straight, top row first), through more frames than buffers.

#include "hostkit/gl_state.h"
#include "hostkit/headless_context.h"
#include "tools/qv-render/gpu_frame_pipeline.h"

#include <gtest/gtest.h>
#include <vector>

namespace qvrender {
namespace {

constexpr int kWidth = 6;
constexpr int kHeight = 4;
constexpr int kPadding = 2;

hostkit::Picture NumberedPicture(uint8_t frame) {
    hostkit::Picture picture;
    picture.Resize(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* pixel = picture.Row(y) + x * 4;
            pixel[0] = static_cast<uint8_t>(x * 40);
            pixel[1] = static_cast<uint8_t>(y * 60);
            pixel[2] = frame;
            pixel[3] = x == 0 ? 128 : 255;
        }
    }
    return picture;
}

TEST(GpuFramePipeline, InputTextureIsPremultipliedBottomRowFirstAndPadded) {
    hostkit::HeadlessContext context;
    GpuFramePipeline pipeline(kWidth, kHeight, kPadding);
    for (uint8_t frame = 0; frame < 5; ++frame) { // more frames than upload buffers
        const ffgl::TextureInfo& record = pipeline.Upload(NumberedPicture(frame));
        EXPECT_EQ(record.Width, static_cast<uint32_t>(kWidth));
        EXPECT_EQ(record.Height, static_cast<uint32_t>(kHeight));
        EXPECT_EQ(record.HardwareWidth, static_cast<uint32_t>(kWidth + kPadding));
        EXPECT_EQ(record.HardwareHeight, static_cast<uint32_t>(kHeight + kPadding));

        const int stride = (kWidth + kPadding) * 4;
        std::vector<uint8_t> texels(static_cast<size_t>(stride * (kHeight + kPadding)));
        glBindTexture(GL_TEXTURE_2D, record.Handle);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        auto texel = [&](int x, int y) { return texels.data() + y * stride + x * 4; };
        // Texel row 0 is the picture's bottom row (y = 3: green 180).
        EXPECT_EQ(texel(1, 0)[1], 180);
        EXPECT_EQ(texel(1, kHeight - 1)[1], 0);
        EXPECT_EQ(texel(1, 0)[2], frame);
        // Half alpha halves the colour.
        EXPECT_EQ(texel(0, 0)[1], 90);
        EXPECT_EQ(texel(0, 0)[3], 128);
        // Past the picture: magenta.
        const uint8_t magenta[4] = {255, 0, 255, 255};
        EXPECT_EQ(std::vector<uint8_t>(texel(kWidth, 0), texel(kWidth, 0) + 4),
                  std::vector<uint8_t>(magenta, magenta + 4));
        EXPECT_EQ(std::vector<uint8_t>(texel(0, kHeight), texel(0, kHeight) + 4),
                  std::vector<uint8_t>(magenta, magenta + 4));
    }
}

TEST(GpuFramePipeline, ReadbackIsStraightTopRowFirstInFrameOrder) {
    hostkit::HeadlessContext context;
    GpuFramePipeline pipeline(kWidth, kHeight, 0);
    std::vector<hostkit::Picture> results;
    for (int frame = 0; frame < 5; ++frame) {
        hostkit::EnterHostState(pipeline.Output().Name(), kWidth, kHeight);
        // Frame f: all (f*40, 0, 0, 255) premultiplied, bottom-left pixel half transparent.
        glClearColor(static_cast<float>(frame) * 40 / 255.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        glClearColor(0.0f, 100 / 255.0f, 0.0f, 200 / 255.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
        pipeline.StartReadback();
        if (pipeline.ReadbacksInFlight() == GpuFramePipeline::kReadbackSlots) {
            results.emplace_back();
            pipeline.FinishReadback(results.back());
        }
    }
    while (pipeline.ReadbacksInFlight() > 0) {
        results.emplace_back();
        pipeline.FinishReadback(results.back());
    }
    ASSERT_EQ(results.size(), 5u);
    for (int frame = 0; frame < 5; ++frame) {
        const hostkit::Picture& picture = results[static_cast<size_t>(frame)];
        EXPECT_EQ(picture.Row(0)[0], frame * 40) << "frame order";
        const uint8_t* bottomLeft = picture.Row(kHeight - 1);
        EXPECT_EQ(bottomLeft[1], 128) << "100 / (200 / 255), un-premultiplied";
        EXPECT_EQ(bottomLeft[3], 200);
        EXPECT_EQ(picture.Row(0)[3], 255);
    }
}

} // namespace
} // namespace qvrender
