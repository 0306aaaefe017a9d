/*
 * Pairs an input texture with a host framebuffer and runs an effect's frame between them. A
 * straight-alpha picture is premultiplied row by row and uploaded, FrameRecord describes that
 * texture and the framebuffer to the effect, and Run makes the call against the framebuffer, where
 * the drawn pixels stay until they are read.
 */
#include "hostkit/host_surface.h"

#include "hostkit/alpha.h"
#include "hostkit/gl_state.h"

#include <string>

namespace hostkit {

HostSurface::HostSurface(int outputWidth, int outputHeight, int pictureWidth, int pictureHeight,
                         int allocatedWidth, int allocatedHeight, GLenum outputFormat)
    : input(pictureWidth, pictureHeight, allocatedWidth, allocatedHeight),
      output(outputWidth, outputHeight, outputFormat) {}

void HostSurface::SetPicture(const std::vector<uint8_t>& straight) {
    const int width = input.PictureWidth();
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    const size_t bytes = rowBytes * static_cast<size_t>(input.PictureHeight());
    // The loop and the upload below read by the input's size, not the vector's, so the two must
    // agree: a 4 x 2 picture is exactly 32 bytes.
    if (straight.size() != bytes) {
        throw HostError("a picture of " + std::to_string(straight.size()) +
                        " bytes for an input of " + std::to_string(bytes));
    }
    std::vector<uint8_t> premultiplied(straight.size());
    for (size_t row = 0; row * rowBytes < straight.size(); ++row) {
        const size_t offset = row * rowBytes;
        PremultiplyRow(straight.data() + offset, premultiplied.data() + offset, width);
    }
    input.UploadPremultiplied(premultiplied.data());
}

ffgl::ProcessOpenGLStruct* HostSurface::FrameRecord() {
    // Record, array and frame are members, so the returned pointer outlives this call, but the
    // next call rewrites what it points to.
    texture = input.Record();
    frame = {1, textures, output.Name()};
    return &frame;
}

uint32_t HostSurface::Run(const std::function<uint32_t()>& call, FrameCheck check) {
    const uint32_t result =
        RunHostFrame(output.Name(), output.Width(), output.Height(), call, check);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return result;
}

void HostSurface::EnterFrameState() const {
    EnterHostState(output.Name(), output.Width(), output.Height());
}

} // namespace hostkit
