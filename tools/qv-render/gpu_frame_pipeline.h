#pragma once

// The host's side of each frame on the GPU. Pictures go up through pixel-unpack buffers into
// a small ring of input textures (premultiplied, bottom row first, as GL addresses them), the
// effect draws into the host framebuffer, and the result comes back through pixel-pack
// buffers with a fence each: the copy of frame N is mapped, converted and encoded while
// frame N+1 is being drawn.
//
// With a padding the input textures are allocated larger than the picture, as some hosts do;
// the padding is filled with magenta so that an effect reading past the picture shows it.
//
// The output starts at the input's size; a live window resizes it when it is resized.

#include "host/ffgl_abi.h"
#include "host/gl_objects.h"
#include "hostkit/host_framebuffer.h"
#include "hostkit/input_texture.h"
#include "hostkit/picture.h"

#include <array>
#include <deque>
#include <memory>

namespace qvrender {

class GpuFramePipeline {
  public:
    static constexpr size_t kUploadSlots = 2;
    static constexpr size_t kReadbackSlots = 2;

    // Needs the host context current for its whole life; throws HostError when the
    // framebuffer is incomplete.
    GpuFramePipeline(int width, int height, int padding);
    ~GpuFramePipeline();
    GpuFramePipeline(const GpuFramePipeline&) = delete;
    GpuFramePipeline& operator=(const GpuFramePipeline&) = delete;

    // Returns the texture record to hand the effect; the texture is not left bound.
    const ffgl::TextureInfo& Upload(const hostkit::Picture& picture);
    const hostkit::HostFramebuffer& Output() const { return *output; }
    // A new host framebuffer of that size (its picture undefined until drawn), when the size
    // differs; only with no readback in flight.
    void ResizeOutput(int outputWidth, int outputHeight);

    // Sends the frame's drawing to the GPU without waiting for it.
    void Submit() const;
    // Starts copying the host framebuffer out; at most kReadbackSlots copies are in flight.
    void StartReadback();
    size_t ReadbacksInFlight() const { return inFlight.size(); }
    // Waits until the oldest copy is complete: on a real GPU, until the effect's drawing of
    // that frame is done.
    void WaitForOldestReadback() const;
    // Writes the oldest copy, straight and top row first, into `picture`.
    void FinishReadback(hostkit::Picture& picture);

  private:
    struct UploadSlot {
        GlBuffer buffer;
        std::unique_ptr<hostkit::InputTexture> texture;
    };
    struct ReadbackSlot {
        GlBuffer buffer;
        GlFence fence;
    };

    size_t OutputBytes() const;

    int width; // of the input pictures
    int height;
    size_t pictureBytes;
    std::array<UploadSlot, kUploadSlots> uploads;
    std::array<ReadbackSlot, kReadbackSlots> readbacks;
    size_t nextUpload = 0;
    size_t nextReadback = 0;
    std::deque<size_t> inFlight;
    std::unique_ptr<hostkit::HostFramebuffer> output;
};

} // namespace qvrender
