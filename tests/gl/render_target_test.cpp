// Render targets and the shared target pool.

#include "framework/render_target_pool.h"
#include "hostkit/headless_context.h"
#include "tests/support/gl_test.h"

#include <gtest/gtest.h>

namespace {

using RenderTargetTest = GlTest;

// The three formats each go through the same cycle: allocate, refuse a second allocation, release,
// release again.
TEST_F(RenderTargetTest, AllocateReleaseAndBindingsKept) {
    GLuint hostFramebuffer = 0;
    glGenFramebuffers(1, &hostFramebuffer);
    // A framebuffer other than 0 is bound so that an Allocate that left its own framebuffer bound,
    // or simply reset the binding to 0, would show up below.
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);

    constexpr GLenum kFormats[] = {GL_RGBA8, GL_RGBA16F, GL_RGBA32F};
    for (GLenum format : kFormats) {
        RenderTarget target;
        ASSERT_TRUE(target.Allocate(48, 27, format));
        EXPECT_TRUE(target.Exists());
        EXPECT_EQ(target.Width(), 48);
        EXPECT_EQ(target.Height(), 27);
        EXPECT_EQ(target.Format(), format);
        GLint draw = 0;
        GLint read = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        EXPECT_EQ(static_cast<GLuint>(draw), hostFramebuffer);
        EXPECT_EQ(static_cast<GLuint>(read), hostFramebuffer);

        // The name is kept to show that the refused call leaves the first allocation in place, and
        // later that Release deleted it, since Framebuffer() can't be relied on for the old name
        // by then.
        const GLuint framebuffer = target.Framebuffer();
        EXPECT_FALSE(target.Allocate(16, 16, format)) << "allocated targets refuse";
        EXPECT_EQ(target.Framebuffer(), framebuffer);
        EXPECT_EQ(target.Width(), 48);

        target.Release();
        EXPECT_FALSE(target.Exists());
        EXPECT_EQ(target.Width(), 0);
        EXPECT_FALSE(glIsFramebuffer(framebuffer));
        // A second release of an empty target has to be harmless.
        target.Release();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &hostFramebuffer);
}

TEST_F(RenderTargetTest, ImpossibleSizesFailWithoutAGlError) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    RenderTarget target;
    EXPECT_FALSE(target.Allocate(0, 16, GL_RGBA8));
    EXPECT_FALSE(target.Allocate(16, -1, GL_RGBA8));
    // One texel past the context's own limit, so the case holds on any driver.
    EXPECT_FALSE(target.Allocate(maxSize + 1, 16, GL_RGBA8));
    EXPECT_FALSE(target.Exists());
}

TEST_F(RenderTargetTest, PoolSharesBySizeAndContext) {
    // Counts are compared with this starting value, so entries already in the pool don't matter.
    const size_t before = PooledTargetCount();
    PooledTargetHolder first;
    PooledTargetHolder second;
    ASSERT_TRUE(AcquirePooledTarget(first, 96, 54));
    ASSERT_TRUE(AcquirePooledTarget(second, 96, 54));
    ASSERT_EQ(first.entry, second.entry);
    EXPECT_EQ(first.entry->referenceCount, 2);
    EXPECT_EQ(PooledTargetCount(), before + 1);

    // Asking again for the size already held changes nothing.
    PooledTarget* held = first.entry;
    ASSERT_TRUE(AcquirePooledTarget(first, 96, 54));
    EXPECT_EQ(first.entry, held);
    // Still 2, not 3: an extra reference here would outlive the releases below and keep the entry
    // in the pool.
    EXPECT_EQ(held->referenceCount, 2);

    // A new size releases the old entry first; the other holder keeps it alive.
    const GLuint sharedTexture = held->target.Texture();
    ASSERT_TRUE(AcquirePooledTarget(first, 48, 27));
    EXPECT_NE(first.entry, held);
    // Reading `held` is still valid only because `second` refers to the entry; the count went from
    // 2 to 1.
    EXPECT_EQ(held->referenceCount, 1);
    EXPECT_TRUE(glIsTexture(sharedTexture));

    // Another context makes its own entry even at the same size.
    hostkit::HeadlessContext other; // current from here
    PooledTargetHolder elsewhere;
    ASSERT_TRUE(AcquirePooledTarget(elsewhere, 96, 54));
    EXPECT_NE(elsewhere.entry, held);
    // Three entries: 96x54 held by `second`, 48x27 held by `first`, and the other context's 96x54.
    EXPECT_EQ(PooledTargetCount(), before + 3);
    ReleasePooledTarget(elsewhere);
    EXPECT_EQ(elsewhere.entry, nullptr);
    // The remaining targets belong to the first context, and texture names mean something only in
    // their own, so this comes before the releases and the glIsTexture check.
    hostkit::ProcessContext();

    ReleasePooledTarget(second);
    EXPECT_FALSE(glIsTexture(sharedTexture)) << "the last holder deletes the target";
    ReleasePooledTarget(first);
    ReleasePooledTarget(first); // harmless on an empty holder
    EXPECT_EQ(PooledTargetCount(), before);
}

TEST_F(RenderTargetTest, FailedAcquisitionLeavesTheHolderEmpty) {
    const size_t before = PooledTargetCount();
    PooledTargetHolder holder;
    // A failed allocation must leave neither a pointer in the holder nor an unused entry in the
    // pool.
    EXPECT_FALSE(AcquirePooledTarget(holder, 0, 0));
    EXPECT_EQ(holder.entry, nullptr);
    EXPECT_EQ(PooledTargetCount(), before);
}

} // namespace
