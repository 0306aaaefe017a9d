#include "tools/qv-render/gpu_frame_pipeline.h"

#include "tools/qv-render/alpha.h"
#include "tools/qv-render/gl_state.h"
#include "tools/qv-render/render_error.h"

#include <vector>

namespace qvrender {
namespace {

void SetSampling(GLenum filter) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

} // namespace

GpuFramePipeline::GpuFramePipeline(int width_, int height_, int padding)
    : width(width_), height(height_),
      pictureBytes(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4) {
    const int allocatedWidth = width + padding;
    const int allocatedHeight = height + padding;
    const std::vector<uint8_t> magenta = [&] {
        std::vector<uint8_t> pixels;
        if (padding > 0) {
            for (int i = 0; i < allocatedWidth * allocatedHeight; ++i) {
                pixels.insert(pixels.end(), {255, 0, 255, 255});
            }
        }
        return pixels;
    }();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    for (UploadSlot& slot : uploads) {
        slot.buffer = GlBuffer::Create();
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer.Name());
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(pictureBytes), nullptr,
                     GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        slot.texture = GlTexture::Create();
        glBindTexture(GL_TEXTURE_2D, slot.texture.Name());
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, allocatedWidth, allocatedHeight, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, magenta.empty() ? nullptr : magenta.data());
        SetSampling(GL_LINEAR);
        slot.record = {static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                       static_cast<uint32_t>(allocatedWidth),
                       static_cast<uint32_t>(allocatedHeight), slot.texture.Name()};
    }
    for (ReadbackSlot& slot : readbacks) {
        slot.buffer = GlBuffer::Create();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Name());
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(pictureBytes), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);

    output = GlTexture::Create();
    glBindTexture(GL_TEXTURE_2D, output.Name());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    SetSampling(GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    framebuffer = GlFramebuffer::Create();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Name());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output.Name(), 0);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        throw RenderError("the host framebuffer is incomplete at " + std::to_string(width) + "x" +
                          std::to_string(height));
    }
}

const ffgl::TextureInfo& GpuFramePipeline::Upload(const Picture& picture) {
    UploadSlot& slot = uploads[nextUpload];
    nextUpload = (nextUpload + 1) % uploads.size();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer.Name());
    // Invalidating lets the driver hand out fresh memory if the last upload is still pending.
    auto* mapped = static_cast<uint8_t*>(
        glMapBufferRange(GL_PIXEL_UNPACK_BUFFER, 0, static_cast<GLsizeiptr>(pictureBytes),
                         GL_MAP_WRITE_BIT | GL_MAP_INVALIDATE_BUFFER_BIT));
    if (mapped == nullptr) {
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
        throw RenderError("cannot map the upload buffer");
    }
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) { // GL's first row is the bottom one
        PremultiplyRow(picture.Row(height - 1 - y), mapped + static_cast<size_t>(y) * stride,
                       width);
    }
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    glBindTexture(GL_TEXTURE_2D, slot.texture.Name());
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return slot.record;
}

void GpuFramePipeline::EnterFrameState() const {
    EnterHostState(framebuffer.Name(), width, height);
}

void GpuFramePipeline::StartReadback() {
    if (inFlight.size() >= readbacks.size()) {
        throw RenderError("internal: every readback buffer is in use");
    }
    const size_t index = nextReadback;
    nextReadback = (nextReadback + 1) % readbacks.size();
    ReadbackSlot& slot = readbacks[index];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Name());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Name());
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.fence.Insert();
    glFlush();
    inFlight.push_back(index);
}

void GpuFramePipeline::Submit() const {
    glFlush();
}

void GpuFramePipeline::WaitForOldestReadback() const {
    if (!inFlight.empty()) {
        readbacks[inFlight.front()].fence.Wait();
    }
}

void GpuFramePipeline::FinishReadback(Picture& picture) {
    if (inFlight.empty()) {
        throw RenderError("internal: no readback in flight");
    }
    ReadbackSlot& slot = readbacks[inFlight.front()];
    inFlight.pop_front();
    slot.fence.Wait();
    slot.fence.Reset();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Name());
    const auto* mapped = static_cast<const uint8_t*>(glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(pictureBytes), GL_MAP_READ_BIT));
    if (mapped == nullptr) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        throw RenderError("cannot map the readback buffer");
    }
    picture.Resize(width, height);
    const size_t stride = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y) {
        UnpremultiplyRow(mapped + static_cast<size_t>(y) * stride, picture.Row(height - 1 - y),
                         width);
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

} // namespace qvrender
