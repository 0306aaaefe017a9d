#pragma once

// BlobFX: the blob-tracking layer between the framework and the label effect. Once per
// frame it picks up an asynchronous GPU copy of an analysis field, finds blobs in it on the
// CPU, tracks them with stable ids and uploads the tracked list to the main program.

#include "effect/blob_types.h"
#include "framework/fx_base.h"

#include <cstdint>
#include <vector>

class BlobFX : public FXBase {
public:
    BlobFX() = default;

    void ReleaseGpu() override;

protected:
    std::vector<float> fieldCopy;                // last completed copy of the field
    std::vector<BlobDetection> lastDetections;   // re-applied while no new copy is ready
    GLuint readbackBuffer = 0;                   // pixel-pack buffer; 0 until first needed
    int64_t readbackBufferSize = 0;              // bytes given to its storage; 0 = never
    GLsync pendingFence = nullptr;               // fence after the copy in flight, if any
    int32_t readWidth = 0;                       // field size of the copy in flight
    int32_t readHeight = 0;
    int32_t readChannel = 0;                     // channel the detector reads, 0..3
    std::vector<uint8_t> cellOccupancy;          // storage reused by detection
    std::vector<int32_t> cellVisited;            // likewise
    std::vector<BlobTrack> tracks;               // creation order, oldest first
    int32_t nextId = 1;                          // grows by one per new track
};
