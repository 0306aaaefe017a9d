#include "effect/blob_fx.h"

#include "effect/blob_detection.h"
#include "effect/blob_tracking.h"
#include "effect/blob_uniforms.h"
#include "effect/effect_param_fallbacks.h"
#include "effect/effect_param_names.h"
#include "host/scoped_bindings.h"

#include <cstring>

namespace {

constexpr int64_t kBytesPerTexel = 16; // RGBA, 32-bit float each

enum BlobSource { kMotionSource = 0, kBrightSource = 1, kPersonSource = 2, kPresenceSource = 3 };

} // namespace

int BlobFX::SourceNow() const {
    const int source =
        ffglqs::OptionIndex(GetParamValue(param::kBlobSource, param::fallback::kBlobSource));
    if (source == kPersonSource && GetParamValue(param::kScope, param::fallback::kScope) < 0.5f) {
        return kMotionSource; // with a full-frame scope the person mask is everything
    }
    return source;
}

bool BlobFX::PresenceFieldWanted() const {
    return SourceNow() == kPresenceSource;
}

void BlobFX::OnFieldsReady() {
    if (FieldHeight() < 1) {
        return; // no fields yet, or released
    }
    const int source = SourceNow();

    // Put back even when tracking throws (an allocation failing) half-way.
    const ScopedBufferRestore packBuffer(GL_PIXEL_PACK_BUFFER, GL_PIXEL_PACK_BUFFER_BINDING);
    const bool detected = CollectCopy();
    if (!Offstage()) {
        tuio.Send(tracks, GetHostTime(), detected);
    }
    if (!pendingFence.Exists()) {
        RequestCopy(source);
    }
}

bool BlobFX::CollectCopy() {
    if (!pendingFence.Exists()) {
        TrackBlobs(lastDetections);
        return false;
    }
    const GLenum status = glClientWaitSync(pendingFence.Get(), GL_SYNC_FLUSH_COMMANDS_BIT, 0);
    if (status == GL_TIMEOUT_EXPIRED) {
        TrackBlobs(lastDetections); // the copy is not finished: keep waiting, don't block
        return false;
    }
    pendingFence.Release();
    if (status == GL_WAIT_FAILED) {
        TrackBlobs(lastDetections);
        return false;
    }

    const int64_t bytes = static_cast<int64_t>(readWidth) * readHeight * kBytesPerTexel;
    if (bytes <= 0 || bytes > readbackBufferSize) {
        TrackBlobs(lastDetections);
        return false;
    }
    // Sized before mapping: nothing between map and unmap may throw.
    fieldCopy.resize(static_cast<size_t>(bytes) / sizeof(float)); // keeps its storage
    glBindBuffer(GL_PIXEL_PACK_BUFFER, readbackBuffer.Get());
    const void* mapped = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
    if (mapped == nullptr) {
        TrackBlobs(lastDetections);
        return false;
    }
    std::memcpy(fieldCopy.data(), mapped, static_cast<size_t>(bytes));
    glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    DetectBlobs(readWidth, readHeight, readChannel);
    return true;
}

void BlobFX::RequestCopy(int source) {
    const FieldGrid& grid = Fields();
    const RenderTarget& field = source == kMotionSource     ? grid.motion.motionFieldPair.Current()
                                : source == kPresenceSource ? grid.presence.State()
                                                            : grid.mask.maskFieldPair.Current();
    if (!field.Exists()) {
        return; // an effect without the motion or presence field has nothing to read for it
    }
    if (!readbackBuffer.Exists() && !readbackBuffer.Create()) {
        return;
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, readbackBuffer.Get());
    const int64_t needed = static_cast<int64_t>(field.Width()) * field.Height() * kBytesPerTexel;
    if (needed != readbackBufferSize) {
        glBufferData(GL_PIXEL_PACK_BUFFER, needed, nullptr, GL_STREAM_READ);
        readbackBufferSize = needed;
    }
    {
        ScopedFramebufferBinding framebuffer(field.Framebuffer());
        GLint savedAlignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &savedAlignment);
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, field.Width(), field.Height(), GL_RGBA, GL_FLOAT, nullptr);
        glPixelStorei(GL_PACK_ALIGNMENT, savedAlignment);
    }
    pendingFence.Create();
    readWidth = field.Width();
    readHeight = field.Height();
    // Bright: the luma; else the coverage, motion history or foreground.
    readChannel = source == kBrightSource ? 3 : 0;
}

void BlobFX::DetectBlobs(int32_t width, int32_t height, int32_t channel) {
    // Against a learned background, what sways in the wind (tape, wires, cables) stands apart
    // in stripes a cell thin; the people and things an installation follows are thicker.
    lastDetections = FindBlobs(fieldCopy, width, height, channel,
                               GetParamValue(param::kThreshold, param::fallback::kThreshold),
                               GetParamValue(param::kMaxBlobs, param::fallback::kMaxBlobs),
                               cellOccupancy, cellVisited, SourceNow() == kPresenceSource ? 2 : 1);
    TrackBlobs(lastDetections);
}

void BlobFX::TrackBlobs(const std::vector<BlobDetection>& detections) {
    UpdateTracks(tracks, nextId, detections.data(), detections.size(),
                 GetParamValue(param::kBlobSmooth, param::fallback::kBlobSmooth));
}

void BlobFX::UploadUniforms() {
    float boxes[kBlobSlots][4];
    float info[kBlobSlots][4];
    const int count = FillBlobUniformArrays(tracks, boxes, info);
    SendBlobUniforms(MainPassProgram(), boxes, info, count, MainResolution(),
                     GetParamValue(param::kLabels, param::fallback::kLabels),
                     GetParamValue(param::kCurves, param::fallback::kCurves));
}

void BlobFX::ReleaseGpu() {
    pendingFence.Release();
    readbackBuffer.Release();
    readbackBufferSize = 0;
    FXBase::ReleaseGpu();
}
