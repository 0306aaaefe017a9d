#pragma once

// The framebuffer a host hands the effect to draw into: one colour texture at the output
// size, RGBA8 as most hosts use, or a float format as some compositing hosts do. Needs the
// host's context current for its whole life.

#include "host/gl_objects.h"
#include "hostkit/picture.h"

#include <cstdint>
#include <vector>

namespace hostkit {

class HostFramebuffer {
  public:
    // Throws HostError when GL cannot complete it.
    HostFramebuffer(int width, int height, GLenum format = GL_RGBA8);
    ~HostFramebuffer();
    HostFramebuffer(const HostFramebuffer&) = delete;
    HostFramebuffer& operator=(const HostFramebuffer&) = delete;

    GLuint Name() const { return framebuffer.Get(); }
    GLuint ColourTexture() const { return colour.Get(); }
    int Width() const { return width; }
    int Height() const { return height; }

    // What the effect drew: premultiplied RGBA8, bottom row first, read synchronously.
    std::vector<uint8_t> ReadPixels() const;
    // The same as a file would hold it: straight alpha, top row first.
    Picture ReadPicture() const;
    // What the effect drew as floats, four per pixel, bottom row first: for float formats.
    std::vector<float> ReadFloats() const;

  private:
    int width;
    int height;
    GlTexture colour;
    GlFramebuffer framebuffer;
};

} // namespace hostkit
