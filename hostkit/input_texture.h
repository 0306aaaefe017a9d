#pragma once

// The texture a host hands the effect as its input: RGBA8, premultiplied, bottom row first as
// GL addresses it, linear filtering and clamped. Some hosts allocate it larger than the
// picture; the padding then holds magenta, so an effect that samples past the picture shows
// it. Needs the host's context current for its whole life.

#include "host/ffgl_abi.h"
#include "host/gl_objects.h"
#include "hostkit/picture.h"

#include <cstdint>

namespace hostkit {

class InputTexture {
  public:
    // An allocated size of 0 means the picture's own.
    InputTexture(int pictureWidth, int pictureHeight, int allocatedWidth = 0,
                 int allocatedHeight = 0);
    ~InputTexture();
    InputTexture(const InputTexture&) = delete;
    InputTexture& operator=(const InputTexture&) = delete;

    GLuint Name() const { return texture.Get(); }
    // The record code 17 carries: picture size, allocated size and the texture's name.
    const ffgl::TextureInfo& Record() const { return record; }
    int PictureWidth() const { return static_cast<int>(record.Width); }
    int PictureHeight() const { return static_cast<int>(record.Height); }

    // Premultiplied RGBA8 rows, bottom row first, packed; or, with null, from the pixel-unpack
    // buffer bound at offset 0. The picture area only; the padding stays as it is.
    void UploadPremultiplied(const uint8_t* pixels);
    // A straight picture, top row first, premultiplied and turned over on the way.
    void Upload(const Picture& picture);

  private:
    GlTexture texture;
    ffgl::TextureInfo record{};
};

} // namespace hostkit
