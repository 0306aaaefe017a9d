/*
 * Gives blobs an identity that lasts from one update to the next. UpdateTracks matches detections
 * to existing tracks, starts tracks for those left over, then eases, fades and expires the whole
 * list, in that order. The list and the id counter belong to the caller and carry all the state
 * between calls. FillBlobUniformArrays flattens the result into fixed-size arrays.
 */
#include "effect/blob_tracking.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <limits>

namespace {

constexpr size_t kMaxTracks = kBlobSlots;
constexpr size_t kMaxDetections = kBlobSlots;
constexpr float kMatchRadius = 0.12f;
constexpr int32_t kMissesBeforeFading = 3;
constexpr float kAlphaRate = 0.2f;
constexpr float kExpiryAlpha = 0.02f;
constexpr float kAgeStep = 1.0f / 60.0f;
constexpr float kSmoothWhenNaN = 0.5f;

// Measured in uv without aspect correction, so the match radius is a fraction of the width across
// and of the height up.
float CentreDistance(const float box[4], const BlobDetection& detection) {
    const float dx = (detection.x0 + detection.x1) * 0.5f - (box[0] + box[2]) * 0.5f;
    const float dy = (detection.y0 + detection.y1) * 0.5f - (box[1] + box[3]) * 0.5f;
    return std::sqrt(dx * dx + dy * dy);
}

void SetBox(float box[4], const BlobDetection& detection) {
    box[0] = detection.x0;
    box[1] = detection.y0;
    box[2] = detection.x1;
    box[3] = detection.y1;
}

} // namespace

void UpdateTracks(std::vector<BlobTrack>& tracks, int32_t& nextId, const BlobDetection* detections,
                  size_t detectionCount, float blobSmooth) {
    const float smooth =
        std::isnan(blobSmooth) ? kSmoothWhenNaN : std::clamp(blobSmooth, 0.0f, 1.0f);
    // Share of the remaining gap closed per update: 0.7 with no smoothing, 0.39 at 0.5 and 0.08 at
    // full smoothing.
    const float k = 0.7f - 0.62f * smooth;
    const size_t count = detections ? std::min(detectionCount, kMaxDetections) : 0;
    std::bitset<kMaxDetections> taken;

    // Matching is greedy in list order: an earlier track picks first and may take a detection that
    // lies nearer to a later one.
    for (BlobTrack& track : tracks) {
        // Distances run from the last matched detection, not the displayed box, which lags
        // behind it by design.
        float best = kMatchRadius;
        size_t chosen = count;
        for (size_t i = 0; i < count; ++i) {
            if (taken[i]) {
                continue;
            }
            // A NaN distance fails the comparison and so never matches.
            const float d = CentreDistance(track.target, detections[i]);
            // Strict, so a distance equal to the radius does not match and a tie goes to the lower
            // index.
            if (d < best) {
                best = d;
                chosen = i;
            }
        }
        if (chosen == count) {
            ++track.missed;
            continue;
        }
        taken[chosen] = true;
        SetBox(track.target, detections[chosen]);
        track.area = detections[chosen].area;
        track.missed = 0;
    }

    for (size_t i = 0; i < count; ++i) {
        // Expired tracks are erased only at the end, so a slot freed by this update can be filled
        // by the next one at the earliest.
        if (taken[i] || tracks.size() >= kMaxTracks) {
            continue;
        }
        BlobTrack track;
        // Box and target start equal, so a new track appears in place instead of sliding in.
        SetBox(track.box, detections[i]);
        SetBox(track.target, detections[i]);
        track.area = detections[i].area;
        track.id = nextId;
        // Wraps to 1 rather than overflowing.
        nextId = nextId < std::numeric_limits<int32_t>::max() ? nextId + 1 : 1;
        tracks.push_back(track);
    }

    for (BlobTrack& track : tracks) {
        for (int c = 0; c < 4; ++c) {
            // With k = 0.39, an edge at 0.2 heading for 0.6 moves to 0.356.
            track.box[c] += (track.target[c] - track.box[c]) * k;
        }
        const float visible = track.missed > kMissesBeforeFading ? 0.0f : 1.0f;
        track.alpha += (visible - track.alpha) * kAlphaRate;
        track.age += kAgeStep;
    }

    // Both conditions must hold, so a matched track stays however faint it is. From full alpha,
    // fading starts on the fourth miss in a row and the track goes on the 21st, as 0.8^18 is about
    // 0.018. The survivors keep their order, on which matching depends.
    tracks.erase(std::remove_if(tracks.begin(), tracks.end(),
                                [](const BlobTrack& track) {
                                    return track.missed > kMissesBeforeFading &&
                                           track.alpha < kExpiryAlpha;
                                }),
                 tracks.end());
}

int FillBlobUniformArrays(const std::vector<BlobTrack>& tracks, float blobBox[kBlobSlots][4],
                          float blobInfo[kBlobSlots][4]) {
    // Clears every slot first, so those past the returned count read as zero.
    std::fill(&blobBox[0][0], &blobBox[0][0] + kBlobSlots * 4, 0.0f);
    std::fill(&blobInfo[0][0], &blobInfo[0][0] + kBlobSlots * 4, 0.0f);
    const size_t count = std::min(tracks.size(), kMaxTracks);
    for (size_t i = 0; i < count; ++i) {
        const BlobTrack& track = tracks[i];
        std::copy(track.box, track.box + 4, blobBox[i]);
        blobInfo[i][0] = track.alpha;
        // Exact up to 2^24; larger ids may round to a neighbouring value.
        blobInfo[i][1] = static_cast<float>(track.id);
        blobInfo[i][2] = track.area;
        blobInfo[i][3] = track.age;
    }
    return static_cast<int>(count);
}
