#pragma once

// A framebuffer object with one colour texture (GL_RGBA8, GL_RGBA16F or GL_RGBA32F), linear
// filtering, clamped to its edges. Every off-screen pass draws into one. Empty until
// Allocate succeeds; Release frees both objects and is harmless on an empty target. Neither
// constructor nor destructor touches GL: the owner releases it with the context current.
// Move-only, like the objects it owns.

#include "host/gl_objects.h"

#include <initializer_list>

class RenderTarget {
  public:
    // Fails at once on a target that already holds a framebuffer: a size change is always
    // Release then Allocate. Sizes below 1 or beyond the GL's texture limit fail without a
    // GL call. The framebuffer bindings are as before the call.
    bool Allocate(int width, int height, GLenum internalFormat);
    void Release();
    // Clears the colour to (0, 0, 0, 0) without touching the clear colour (the host's); the
    // framebuffer bindings are as before. Harmless on an empty target.
    void Clear() const;

    bool Exists() const { return framebuffer.Exists(); }
    int Width() const { return width; }
    int Height() const { return height; }
    GLenum Format() const { return internalFormat; }
    GLuint Framebuffer() const { return framebuffer.Get(); }
    GLuint Texture() const { return colourTexture.Get(); }

  private:
    int width = 0;
    int height = 0;
    GLenum internalFormat = GL_RGBA8;
    GlFramebuffer framebuffer;
    GlTexture colourTexture;
};

// A framebuffer that writes several targets (up to three) in one draw, colour output k to
// targets[k]; false when GL made none or it is incomplete.
bool AttachOutputs(GlFramebuffer& framebuffer, std::initializer_list<const RenderTarget*> targets);
