#pragma once

// BlobFX: the blob-tracking layer between the framework and the label effect.
//
// Once per frame, in OnFieldsReady, it picks up the analysis field copied to the CPU on an
// earlier frame, finds blobs in it, tracks them, sends them out as TUIO when the user has
// switched that on, and asks for the next copy; later in the same frame UploadUniforms hands
// the tracked list to the main program.
//
// The copy never stalls the render thread: glReadPixels writes into a pixel-pack buffer, a
// fence follows it, and the buffer is mapped only on a later frame once a zero-timeout poll
// finds the fence signalled. Blobs therefore lag the picture by at least one frame; while a
// copy is in flight no other is requested, and tracking re-applies the last detections, which
// keeps tracks alive on a GPU that needs several frames per copy.

#include "effect/blob_types.h"
#include "effect/tuio_output.h"
#include "framework/fx_base.h"

#include <cstdint>
#include <vector>

class BlobFX : public FXBase {
  public:
    BlobFX() = default;

    void ReleaseGpu() override;
    void UploadUniforms() override;
    void OnFieldsReady() override;
    bool PresenceFieldWanted() const override;

    const std::vector<BlobTrack>& Tracks() const { return tracks; }
    const std::vector<BlobDetection>& LastDetections() const { return lastDetections; }
    bool CopyInFlight() const { return pendingFence.Exists(); }
    const TuioOutput& Tuio() const { return tuio; }

    // Detection over the last completed copy, then tracking with the fresh detections.
    void DetectBlobs(int32_t width, int32_t height, int32_t channel);
    void TrackBlobs(const std::vector<BlobDetection>& detections);

  protected:
    std::vector<float> fieldCopy;              // last completed copy of the field
    std::vector<BlobDetection> lastDetections; // re-applied while no new copy is ready
    GlBuffer readbackBuffer;                   // pixel-pack buffer; none until first needed
    int64_t readbackBufferSize = 0;            // bytes given to its storage; 0 = never
    GlFence pendingFence;                      // fence after the copy in flight, if any
    int32_t readWidth = 0;                     // field size of the copy in flight
    int32_t readHeight = 0;
    int32_t readChannel = 0;            // channel the detector reads, 0..3
    std::vector<uint8_t> cellOccupancy; // storage reused by detection
    std::vector<int32_t> cellVisited;   // likewise
    std::vector<BlobTrack> tracks;      // creation order, oldest first
    int32_t nextId = 1;                 // grows by one per new track
    TuioOutput tuio;                    // the tracks, out over OSC once switched on

  private:
    // "Blob_Source" as the detector reads it: "Person" under a full-frame scope is "Motion".
    int SourceNow() const;
    // Takes the finished copy, if any, and runs exactly one tracking update.
    // True when a new copy came in and was tracked; false when the last detections were
    // tracked again.
    bool CollectCopy();
    // Copies the chosen field into the pixel-pack buffer and fences it.
    void RequestCopy(int source);
};
