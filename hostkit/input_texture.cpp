/*
 * Allocates the input texture and fills its picture area, which starts at texel (0, 0), with
 * premultiplied pixels. The constructor settles the sizes and keeps them in the record, from which
 * later uploads take their extent. Upload turns a straight, top-down picture into premultiplied,
 * bottom-up rows and leaves the transfer to UploadPremultiplied.
 */
#include "hostkit/input_texture.h"

#include "hostkit/alpha.h"
#include "hostkit/host_error.h"

#include <string>
#include <vector>

namespace hostkit {

InputTexture::InputTexture(int pictureWidth, int pictureHeight, int allocatedWidth,
                           int allocatedHeight) {
    // Each side falls back by itself: a 100 x 50 picture with allocated sizes 128 and 0 gets a 128
    // x 50 texture, padded on the right only.
    allocatedWidth = allocatedWidth > 0 ? allocatedWidth : pictureWidth;
    allocatedHeight = allocatedHeight > 0 ? allocatedHeight : pictureHeight;
    std::vector<uint8_t> magenta;
    if (allocatedWidth > pictureWidth || allocatedHeight > pictureHeight) {
        magenta.resize(static_cast<size_t>(allocatedWidth) * static_cast<size_t>(allocatedHeight) *
                       4);
        // Red, blue and alpha are set and green keeps the zero from resize. The whole texture is
        // filled; an upload then covers the picture's part.
        for (size_t i = 0; i < magenta.size(); i += 4) {
            magenta[i] = 255;
            magenta[i + 2] = 255;
            magenta[i + 3] = 255;
        }
    }
    texture.Create();
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Without padding there is nothing to fill, and the texels stay undefined until the first
    // upload.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, allocatedWidth, allocatedHeight, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, magenta.empty() ? nullptr : magenta.data());
    // GL's default minifying filter wants mipmaps; with level 0 alone the texture would be
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    record = {static_cast<uint32_t>(pictureWidth), static_cast<uint32_t>(pictureHeight),
              static_cast<uint32_t>(allocatedWidth), static_cast<uint32_t>(allocatedHeight),
              texture.Get()};
}

InputTexture::~InputTexture() {
    texture.Release();
}

void InputTexture::UploadPremultiplied(const uint8_t* pixels) {
    // The caller's unpack alignment is put back at the end, but the active unit's 2D binding is
    // left at 0.
    GLint previousAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previousAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4); // RGBA8 rows are always a multiple of four bytes
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, PictureWidth(), PictureHeight(), GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, previousAlignment);
}

void InputTexture::Upload(const Picture& picture) {
    const int width = PictureWidth();
    const int height = PictureHeight();
    if (picture.width != width || picture.height != height) {
        throw HostError("a " + std::to_string(picture.width) + "x" +
                        std::to_string(picture.height) + " picture does not fit an input of " +
                        std::to_string(width) + "x" + std::to_string(height));
    }
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> premultiplied(rowBytes * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) { // GL's first row is the bottom one
        // For a height of 3, y = 0 takes picture row 2 and y = 2 takes row 0.
        PremultiplyRow(picture.Row(height - 1 - y),
                       premultiplied.data() + static_cast<size_t>(y) * rowBytes, width);
    }
    // No pixel-unpack buffer may be bound here, or GL would take this pointer as an offset into
    // it.
    UploadPremultiplied(premultiplied.data());
}

} // namespace hostkit
