#pragma once

// A framebuffer object with one colour texture (GL_RGBA8, GL_RGBA16F or GL_RGBA32F), linear
// filtering, clamped to its edges. Every off-screen pass draws into one. Empty until
// Allocate succeeds; Release frees both objects and is harmless on an empty target. Neither
// constructor nor destructor touches GL: the owner releases it with the context current.

#include "host/gl_headers.h"

class RenderTarget {
  public:
    RenderTarget() = default;
    RenderTarget(const RenderTarget&) = delete;
    RenderTarget& operator=(const RenderTarget&) = delete;

    // Fails at once on a target that already holds a framebuffer: a size change is always
    // Release then Allocate. Sizes below 1 or beyond the GL's texture limit fail without a
    // GL call. The framebuffer bindings are as before the call.
    bool Allocate(int width, int height, GLenum internalFormat);
    void Release();

    bool Exists() const { return framebuffer != 0; }
    int Width() const { return width; }
    int Height() const { return height; }
    GLenum Format() const { return internalFormat; }
    GLuint Framebuffer() const { return framebuffer; }
    GLuint Texture() const { return colourTexture; }

  private:
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    GLuint framebuffer = 0;
    GLuint colourTexture = 0;
};
