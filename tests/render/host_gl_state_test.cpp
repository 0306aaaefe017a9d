// The state the host hands an effect on entry to code 17 is the one the FFGL interface
// promises, whatever the host itself did with GL before (uploads, readbacks).

#include "tools/qv-render/gl_state.h"
#include "tools/qv-render/gpu_frame_pipeline.h"
#include "tools/qv-render/headless_context.h"

#include <gtest/gtest.h>
#include <map>

namespace qvrender {
namespace {

// Dirties the context on purpose, lets EnterFrameState put it right, then compares a captured
// snapshot, keyed by entry name, with the promised values.
TEST(HostEntryState, IsWhatTheInterfacePromises) {
    HeadlessContext context;
    GpuFramePipeline pipeline(48, 20, 5);
    Picture picture;
    picture.Resize(48, 20);
    // Leave the context as a careless host would: a texture, a buffer and blending on.
    pipeline.Upload(picture);
    // This readback is not finished before the state is entered, so the pixel pack buffer must be
    // unbound while a transfer is still pending.
    pipeline.StartReadback();
    glActiveTexture(GL_TEXTURE3);
    // Unit 3 stays active with a texture bound to it, so clearing the binding on unit 0 alone
    // would not meet the promise for unit 3.
    glBindTexture(GL_TEXTURE_2D, pipeline.Upload(picture).Handle);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glViewport(1, 2, 3, 4);

    pipeline.EnterFrameState();
    std::map<std::string, GLint> state;
    for (const GlStateEntry& entry : CaptureGlState()) {
        state[entry.what] = entry.value;
    }
    const GLint host = static_cast<GLint>(pipeline.HostFramebuffer());
    // With a host framebuffer of 0, the two framebuffer entries would also match a context where
    // nothing had been bound.
    EXPECT_NE(host, 0);
    const std::map<std::string, GLint> promised = {
        {"draw framebuffer", host},
        {"read framebuffer", host},
        {"viewport x", 0},
        {"viewport y", 0},
        {"viewport width", 48},
        {"viewport height", 20},
        {"program", 0},
        {"active texture unit", 0},
        {"vertex array", 0},
        {"array buffer", 0},
        {"pixel pack buffer", 0},
        {"pixel unpack buffer", 0},
        {"uniform buffer", 0},
        {"culling", 0},
        {"front face", GL_CCW},
        {"polygon mode", GL_FILL},
        {"blending", 0},
        {"blend equation (colour)", GL_FUNC_ADD},
        {"blend source (colour)", GL_ONE},
        {"blend destination (colour)", GL_ZERO},
        {"blend source (alpha)", GL_ONE},
        {"blend destination (alpha)", GL_ZERO},
        {"depth test", 0},
        {"depth function", GL_LESS},
        {"depth writes", 1},
        {"colour mask A", 1},
        {"2D texture on unit 0", 0},
        {"2D texture on unit 3", 0},
    };
    for (const auto& [what, value] : promised) {
        // The count comes first because state[what] inserts 0 for an unknown name, and most
        // promised values are 0, so a renamed entry would pass unnoticed.
        ASSERT_EQ(state.count(what), 1u) << what;
        EXPECT_EQ(state[what], value) << what;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(HostEntryState, ChangesAreNamed) {
    HeadlessContext context;
    GpuFramePipeline pipeline(8, 8, 0);
    pipeline.EnterFrameState();
    const GlStateSnapshot before = CaptureGlState();
    glActiveTexture(GL_TEXTURE2);
    glDepthMask(GL_FALSE);
    // Comparing the whole list also pins its order and shows that nothing else is reported; the
    // unit appears as its index 2, not as the GL_TEXTURE2 constant.
    const auto changes = DescribeStateChanges(before, CaptureGlState());
    EXPECT_EQ(changes, (std::vector<std::string>{"active texture unit is 2, expected 0",
                                                 "depth writes is 0, expected 1"}));
}

} // namespace
} // namespace qvrender
