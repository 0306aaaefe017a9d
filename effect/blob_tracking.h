#pragma once

#include "effect/blob_types.h"
#include "effect/label_geometry.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Blob tracker. Detections jitter, drop out for a frame or two and arrive late; the tracker turns
// them into at most 16 tracks whose ids (and so labels) persist from frame to frame. Each track,
// oldest first, takes the nearest free detection whose box centre lies strictly within 0.12 uv
// of the centre of the detection it matched last. Detections left over start new tracks while
// fewer than 16 exist. Displayed boxes glide toward their targets; a track fades in while seen,
// fades out once it has missed more than 3 updates, and is dropped when faded below 0.02.
//
// Two numbers shape it. The match radius, 0.12 uv: a blob that moves farther than that between
// detections loses its track and is born again under a new id. Blob_Smooth, 0..1: each update a
// box moves 0.7 - 0.62 x Blob_Smooth of its remaining distance, 70% at 0 and 8% at 1.
//
// Cost: at most 16 x 16 distance tests per update; nothing is allocated unless a track is born.
//
// Where it fails: matching is greedy in track order, not a global assignment. When two blobs
// cross or pass within the radius of each other, the older track takes whichever detection is
// nearest to it, even if a younger track is nearer still, so the two can swap identities.

// Runs one update of `tracks` (creation order, oldest first) against `detections`. Only the
// first 16 detections are considered; a null pointer counts as none. `nextId` is the caller's
// id counter and grows by one per track born; it wraps to 1 after INT32_MAX rather than
// overflowing. A NaN blobSmooth is taken as 0.5, the value used when the parameter is missing,
// and other values are clamped to 0..1.
void UpdateTracks(std::vector<BlobTrack>& tracks, int32_t& nextId, const BlobDetection* detections,
                  size_t detectionCount, float blobSmooth);

// Fills the label shader's blob arrays: zeros everywhere, then element i = track i's displayed
// box (x0, y0, x1, y1) and (alpha, id as float, area, age) for the first 16 tracks in list order.
// Returns the number of tracks written, 0..16.
int FillBlobUniformArrays(const std::vector<BlobTrack>& tracks, float blobBox[kBlobSlots][4],
                          float blobInfo[kBlobSlots][4]);
