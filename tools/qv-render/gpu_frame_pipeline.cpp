/*
 * Moves pictures to the GPU and finished frames back without stalling on each transfer. Upload
 * fills the next input texture through a mapped buffer, the caller has the effect draw into the
 * output framebuffer, and StartReadback queues a copy of it that FinishReadback later turns into a
 * picture. The queue inFlight holds the readback slots in the order they were started, so frames
 * come back in that order. Each method that binds a pixel buffer unbinds it again, since a bound
 * one would redirect later pixel transfers.
 */
#include "tools/qv-render/gpu_frame_pipeline.h"

#include "hostkit/alpha.h"
#include "hostkit/picture.h"
#include "tools/qv-render/render_error.h"

#include <vector>

namespace qvrender {
namespace {

// Blocks until the commands before the fence are done; an empty fence is done.
void Wait(const GlFence& fence) {
    if (fence.Exists()) {
        while (glClientWaitSync(fence.Get(), GL_SYNC_FLUSH_COMMANDS_BIT, 1000000000u) ==
               GL_TIMEOUT_EXPIRED) {
        }
    }
}

} // namespace

// The upload buffers keep this size for good, as input pictures do not change size; a 1920 by 1080
// picture takes 8294400 bytes. The casts come before the multiplication so that it is not done in
// int.
GpuFramePipeline::GpuFramePipeline(int width_, int height_, int padding)
    : width(width_), height(height_),
      pictureBytes(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 4),
      output(std::make_unique<hostkit::HostFramebuffer>(width_, height_)) {
    for (UploadSlot& slot : uploads) {
        slot.texture = std::make_unique<hostkit::InputTexture>(width, height, width + padding,
                                                               height + padding);
        slot.buffer.Create();
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer.Get());
        glBufferData(GL_PIXEL_UNPACK_BUFFER, static_cast<GLsizeiptr>(pictureBytes), nullptr,
                     GL_STREAM_DRAW);
        glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0); // the next texture's pixels come from memory
    }
    for (ReadbackSlot& slot : readbacks) {
        slot.buffer.Create();
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Get());
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(pictureBytes), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Follows the current framebuffer, so ResizeOutput may call it only once the new one is in place.
size_t GpuFramePipeline::OutputBytes() const {
    return static_cast<size_t>(output->Width()) * static_cast<size_t>(output->Height()) * 4;
}

void GpuFramePipeline::ResizeOutput(int outputWidth, int outputHeight) {
    if (outputWidth == output->Width() && outputHeight == output->Height()) {
        return;
    }
    // A pending copy has the old size, while FinishReadback reads with the current one, and the
    // buffers' storage is replaced below.
    if (!inFlight.empty()) {
        throw RenderError("internal: the output cannot change size while it is being copied");
    }
    output.reset(); // the old framebuffer's memory goes before the new one's is taken
    output = std::make_unique<hostkit::HostFramebuffer>(outputWidth, outputHeight);
    for (ReadbackSlot& slot : readbacks) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Get());
        glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(OutputBytes()), nullptr,
                     GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

// Runs before the members are destroyed, so the framebuffer and input textures go after the
// buffers and fences; the context must be current throughout.
GpuFramePipeline::~GpuFramePipeline() {
    for (UploadSlot& slot : uploads) {
        slot.buffer.Release();
    }
    for (ReadbackSlot& slot : readbacks) {
        slot.fence.Release();
        slot.buffer.Release();
    }
}

// The picture must have the width and height given to the constructor, as that many rows and
// pixels are read from it. The returned record belongs to the slot, which the second upload after
// this one fills again.
const ffgl::TextureInfo& GpuFramePipeline::Upload(const hostkit::Picture& picture) {
    UploadSlot& slot = uploads[nextUpload];
    nextUpload = (nextUpload + 1) % uploads.size();
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, slot.buffer.Get());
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
        // With a height of 1080, row 0 of the buffer is filled from picture row 1079.
        hostkit::PremultiplyRow(picture.Row(height - 1 - y),
                                mapped + static_cast<size_t>(y) * stride, width);
    }
    // GL may not read from a buffer while it is mapped, so this has to come before the texture
    // upload.
    glUnmapBuffer(GL_PIXEL_UNPACK_BUFFER);
    slot.texture->UploadPremultiplied(nullptr); // from the bound buffer
    glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
    return slot.texture->Record();
}

void GpuFramePipeline::StartReadback() {
    if (inFlight.size() >= readbacks.size()) {
        throw RenderError("internal: every readback buffer is in use");
    }
    const size_t index = nextReadback;
    nextReadback = (nextReadback + 1) % readbacks.size();
    ReadbackSlot& slot = readbacks[index];
    glBindFramebuffer(GL_READ_FRAMEBUFFER, output->Name());
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Get());
    // RGBA rows are a multiple of 4 bytes at any width, so no padding is added and FinishReadback
    // can use width times 4 as its stride.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // With a pack buffer bound, the null pointer means offset 0 in that buffer, and the call need
    // not wait for the pixels.
    glReadPixels(0, 0, output->Width(), output->Height(), GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.fence.Create();
    // Sends the copy and its fence on their way now, so that they can complete while the CPU does
    // other work.
    glFlush();
    inFlight.push_back(index);
}

void GpuFramePipeline::Submit() const {
    glFlush();
}

void GpuFramePipeline::WaitForOldestReadback() const {
    if (!inFlight.empty()) {
        // The slot stays in the queue; FinishReadback still has to collect it, and its own wait
        // then returns at once.
        Wait(readbacks[inFlight.front()].fence);
    }
}

// Slots are taken oldest first. The fence wait comes before mapping, so that the map finds a
// completed copy, and the picture is resized to the output's size, which may differ from the
// input's.
void GpuFramePipeline::FinishReadback(hostkit::Picture& picture) {
    if (inFlight.empty()) {
        throw RenderError("internal: no readback in flight");
    }
    ReadbackSlot& slot = readbacks[inFlight.front()];
    inFlight.pop_front();
    Wait(slot.fence);
    slot.fence.Release();
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer.Get());
    const auto* mapped = static_cast<const uint8_t*>(glMapBufferRange(
        GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(OutputBytes()), GL_MAP_READ_BIT));
    if (mapped == nullptr) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        throw RenderError("cannot map the readback buffer");
    }
    const int outputWidth = output->Width();
    const int outputHeight = output->Height();
    picture.Resize(outputWidth, outputHeight);
    const size_t stride = static_cast<size_t>(outputWidth) * 4;
    for (int y = 0; y < outputHeight; ++y) {
        // Undoes both conversions of Upload: the bottom row moves back to the end of the picture
        // and the colours return to straight alpha.
        hostkit::UnpremultiplyRow(mapped + static_cast<size_t>(y) * stride,
                                  picture.Row(outputHeight - 1 - y), outputWidth);
    }
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
}

} // namespace qvrender
