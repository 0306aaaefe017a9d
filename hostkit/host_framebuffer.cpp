/*
 * Owns a colour texture and the framebuffer that draws into it, and reads the result back as
 * bytes, floats or a picture. The constructor either ends with a complete framebuffer or releases
 * both objects and throws. Both ReadPixels and ReadFloats return tightly packed RGBA rows starting
 * at the bottom, as GL stores them, while ReadPicture turns the rows over.
 */
#include "hostkit/host_framebuffer.h"

#include "hostkit/alpha.h"
#include "hostkit/host_error.h"

#include <string>

namespace hostkit {

HostFramebuffer::HostFramebuffer(int width_, int height_, GLenum format)
    : width(width_), height(height_) {
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    // Starts as a failure, so that a texture or framebuffer that cannot be created ends in the
    // same throw as an incomplete one.
    GLenum status = GL_FRAMEBUFFER_UNSUPPORTED;
    if (colour.Create() && framebuffer.Create()) {
        glBindTexture(GL_TEXTURE_2D, colour.Get());
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(format), width, height, 0, GL_RGBA,
                     format == GL_RGBA8 ? GL_UNSIGNED_BYTE : GL_FLOAT, nullptr);
        // The texture has a single level, and GL's default minifying filter expects mipmaps, so
        // without this it could not be sampled.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour.Get(),
                               0);
        status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
        glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    }
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        framebuffer.Release();
        colour.Release();
        throw HostError("the host framebuffer is incomplete at " + std::to_string(width) + "x" +
                        std::to_string(height));
    }
}

HostFramebuffer::~HostFramebuffer() {
    framebuffer.Release();
    colour.Release();
}

namespace {

// Reads the framebuffer's pixels as `type`, leaving the read binding and alignment as found.
template <typename Element>
std::vector<Element> Read(GLuint framebuffer, int width, int height, GLenum type) {
    // Widened before multiplying, so a large size does not overflow int. Four elements per pixel:
    // 16x9 gives 576.
    std::vector<Element> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    GLint previousRead = 0;
    GLint previousAlignment = 4;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    // Keeps rows free of padding. At an alignment of 8, a row of 3 RGBA8 pixels would take 16
    // bytes instead of 12 and overrun the vector. The pack buffer, row length and skips are not
    // touched and must be at their entry values.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, type, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, previousAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(previousRead));
    return pixels;
}

} // namespace

std::vector<uint8_t> HostFramebuffer::ReadPixels() const {
    return Read<uint8_t>(framebuffer.Get(), width, height, GL_UNSIGNED_BYTE);
}

std::vector<float> HostFramebuffer::ReadFloats() const {
    return Read<float>(framebuffer.Get(), width, height, GL_FLOAT);
}

Picture HostFramebuffer::ReadPicture() const {
    const std::vector<uint8_t> pixels = ReadPixels();
    Picture picture;
    picture.Resize(width, height);
    for (int y = 0; y < height; ++y) {
        // The source offset uses the picture's stride, so that must equal width * 4 bytes. At
        // height 4, GL's row 0 goes to picture row 3.
        UnpremultiplyRow(pixels.data() + static_cast<size_t>(y) * picture.Stride(),
                         picture.Row(height - 1 - y), width);
    }
    return picture;
}

} // namespace hostkit
