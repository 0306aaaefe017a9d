#include "effect/blob_fx.h"

void BlobFX::ReleaseGpu() {
    if (pendingFence != nullptr) {
        glDeleteSync(pendingFence);
        pendingFence = nullptr;
    }
    if (readbackBuffer != 0) {
        glDeleteBuffers(1, &readbackBuffer);
    }
    readbackBuffer = 0;
    readbackBufferSize = 0;
    FXBase::ReleaseGpu();
}
