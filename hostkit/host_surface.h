#pragma once

// A host's side of a frame where speed does not matter, for tests and benchmarks: an input
// texture and a host framebuffer, pictures going in and out synchronously, and every frame
// call run and checked the way RunHostFrame runs it.

#include "hostkit/host_frame.h"
#include "hostkit/host_framebuffer.h"
#include "hostkit/input_texture.h"

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace hostkit {

class HostSurface {
  public:
    // Output (viewport) size, picture size, the input texture's allocated size (0: the
    // picture's own) and the host framebuffer's format.
    HostSurface(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                int allocatedWidth = 0, int allocatedHeight = 0, GLenum outputFormat = GL_RGBA8);

    // Straight-alpha RGBA8 pixels of the picture, bottom row first; premultiplied on upload.
    void SetPicture(const std::vector<uint8_t>& rgba);
    // The picture from a function of the pixel position (x, y from the bottom left) that
    // returns straight RGBA in 0..1.
    template <typename F> void SetPicture(F pixel);

    // The frame record code 17 receives; valid while the surface lives.
    ffgl::ProcessOpenGLStruct* FrameRecord();
    // Runs one frame call into the host framebuffer and checks it (RunHostFrame); the host
    // framebuffer is unbound again afterwards.
    uint32_t Run(const std::function<uint32_t()>& call,
                 FrameCheck check = FrameCheck::kStateAndErrors);
    // The state a frame's call starts from, for code that calls the effect by itself.
    void EnterFrameState() const;

    // What the effect drew, premultiplied RGBA8, bottom row first.
    std::vector<uint8_t> ReadOutput() const { return output.ReadPixels(); }
    std::vector<float> ReadOutputFloats() const { return output.ReadFloats(); }
    Picture ReadPicture() const { return output.ReadPicture(); }

    const hostkit::HostFramebuffer& Output() const { return output; }
    const ffgl::TextureInfo& InputRecord() const { return input.Record(); }
    int OutputWidth() const { return output.Width(); }
    int OutputHeight() const { return output.Height(); }
    GLuint InputTexture() const { return input.Name(); }
    GLuint HostFramebuffer() const { return output.Name(); }

  private:
    hostkit::InputTexture input;
    hostkit::HostFramebuffer output;
    ffgl::TextureInfo texture{};
    ffgl::TextureInfo* textures[1] = {&texture};
    ffgl::ProcessOpenGLStruct frame{};
};

template <typename F> void HostSurface::SetPicture(F pixel) {
    const int width = input.PictureWidth();
    const int height = input.PictureHeight();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4> c = pixel(x, y);
            for (size_t k = 0; k < 4; ++k) {
                const float v = c[k] < 0.0f ? 0.0f : (c[k] > 1.0f ? 1.0f : c[k]);
                rgba[(static_cast<size_t>(y) * static_cast<size_t>(width) +
                      static_cast<size_t>(x)) *
                         4 +
                     k] = static_cast<uint8_t>(v * 255.0f + 0.5f);
            }
        }
    }
    SetPicture(rgba);
}

} // namespace hostkit
