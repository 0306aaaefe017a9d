/*
 * Creates, clears and frees off-screen colour targets, and joins several into one multi-output
 * framebuffer. Allocate checks the size, makes both GL objects, defines the texture's storage,
 * attaches it and tests completeness. Once creation has begun, a failure goes through Release, so
 * no half-made target remains.
 */
#include "framework/render_target.h"

#include "host/scoped_bindings.h"

bool RenderTarget::Allocate(int newWidth, int newHeight, GLenum format) {
    if (framebuffer.Exists()) {
        return false;
    }
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    if (newWidth < 1 || newHeight < 1 || newWidth > maxSize || newHeight > maxSize) {
        return false;
    }
    width = newWidth;
    height = newHeight;
    internalFormat = format;

    if (!framebuffer.Create() || !colourTexture.Create()) {
        Release();
        return false;
    }
    {
        ScopedTextureBinding texture(GL_TEXTURE_2D, colourTexture.Get());
        const GLenum type = format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT;
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA, type,
                     nullptr);
        // The default minifying filter expects mipmaps; only level 0 exists here, so without this
        // the texture would be incomplete and not sample properly.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    // Declared outside the block so that the scoped binding has ended before Release can delete
    // the framebuffer.
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    {
        ScopedFramebufferBinding binding(framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               colourTexture.Get(), 0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        Release();
        return false;
    }
    return true;
}

void RenderTarget::Clear() const {
    if (!framebuffer.Exists()) {
        return;
    }
    ScopedFramebufferBinding binding(framebuffer.Get());
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    glClearBufferfv(GL_COLOR, 0, zero);
}

void RenderTarget::Release() {
    framebuffer.Release();
    colourTexture.Release();
    width = 0;
    height = 0;
}

// A framebuffer that writes several targets in one draw, colour output k to targets[k].
bool AttachOutputs(GlFramebuffer& framebuffer, std::initializer_list<const RenderTarget*> targets) {
    if (!framebuffer.Create()) {
        return false;
    }
    ScopedFramebufferBinding binding(framebuffer.Get());
    GLenum outputs[3] = {GL_NONE, GL_NONE, GL_NONE};
    GLsizei count = 0;
    for (const RenderTarget* target : targets) {
        if (count == 3) {
            return false;
        }
        outputs[count] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(count);
        glFramebufferTexture2D(GL_FRAMEBUFFER, outputs[count], GL_TEXTURE_2D, target->Texture(), 0);
        ++count;
    }
    // A new framebuffer object writes only to attachment 0 by default, so without this call
    // outputs 1 and 2 would be lost.
    glDrawBuffers(count, outputs); // framebuffer state: set once, here
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}
