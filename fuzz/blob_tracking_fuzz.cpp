// The tracker over arbitrary sequences of updates: detection lists of any length (past 16,
// empty, or a null pointer), boxes with any floats in them, NaN and infinities included,
// any "Blob_Smooth" and any starting id counter.
//
// Input: a starting counter, then one update after another until the bytes run out.
//
// Beyond memory errors and undefined behaviour, each update is checked against the header:
// at most 16 tracks in creation order, unique ids from the caller's counter, visibility in
// 0..1, and a match only with a detection whose centre lies within the radius.

#include "effect/blob_tracking.h"
#include "host/ffgl_abi.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

namespace {

constexpr size_t kMaxTracks = 16;
constexpr double kMatchRadius = 0.12;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

using ffgl::FloatFromBits;

// Mostly coordinates on a coarse grid of the unit square, where matches happen; now and then
// any float at all.
float CoordinateFrom(FuzzedDataProvider& input, bool raw) {
    return raw ? FloatFromBits(input.ConsumeIntegral<uint32_t>())
               : static_cast<float>(input.ConsumeIntegral<uint8_t>()) / 200.0f - 0.1f;
}

double CentreDistance(const float box[4], const BlobDetection& d) {
    const double dx = (double{d.x0} + d.x1) * 0.5 - (double{box[0]} + box[2]) * 0.5;
    const double dy = (double{d.y0} + d.y1) * 0.5 - (double{box[1]} + box[3]) * 0.5;
    return std::sqrt(dx * dx + dy * dy);
}

// Whether the tracker, working in float, may have found the two centres within the radius:
// far from the unit square a float's rounding alone can exceed it.
bool WithinRadius(const float box[4], const BlobDetection& d) {
    double magnitude = 0.0;
    for (const float v : {box[0], box[1], box[2], box[3], d.x0, d.y0, d.x1, d.y1}) {
        magnitude = std::fmax(magnitude, std::fabs(double{v}));
    }
    const double rounding = 8.0 * std::numeric_limits<float>::epsilon() * magnitude;
    return CentreDistance(box, d) < kMatchRadius + 1e-6 + rounding;
}

bool SameBox(const float box[4], const BlobDetection& d) {
    const float values[4] = {d.x0, d.y0, d.x1, d.y1};
    return std::memcmp(box, values, sizeof values) == 0;
}

void CheckUpdate(const std::vector<BlobTrack>& before, int32_t idBefore,
                 const std::vector<BlobTrack>& after, int32_t idAfter,
                 const std::vector<BlobDetection>& detections, bool nullDetections) {
    if (after.size() > kMaxTracks) {
        Fail("more than 16 tracks");
    }
    const size_t considered = nullDetections ? 0 : std::min<size_t>(detections.size(), 16);

    // Survivors keep their order, newcomers follow with the counter's next ids.
    size_t old = 0;
    size_t born = 0;
    int32_t expectedId = idBefore;
    std::set<int32_t> ids;
    for (const BlobTrack& track : after) {
        if (!ids.insert(track.id).second) {
            Fail("two tracks share an id");
        }
        if (!(track.alpha >= 0.0f && track.alpha <= 1.0f) || track.missed < 0 ||
            !(track.age > 0.0f)) {
            Fail("visibility, misses or age out of range");
        }
        while (old < before.size() && before[old].id != track.id) {
            ++old;
        }
        if (old < before.size()) {
            const BlobTrack& previous = before[old];
            if (born > 0) {
                Fail("an older track after a newborn one");
            }
            if (track.missed == 0) {
                // It matched: the new target is a considered detection near the old one.
                bool near = false;
                for (size_t i = 0; i < considered && !near; ++i) {
                    near = SameBox(track.target, detections[i]) &&
                           WithinRadius(previous.target, detections[i]);
                }
                if (!near) {
                    Fail("a track matched a detection beyond the radius");
                }
            } else if (track.missed != previous.missed + 1 ||
                       std::memcmp(track.target, previous.target, sizeof track.target) != 0) {
                Fail("a track that missed changed its target or miss count");
            }
            ++old;
            continue;
        }
        // A newborn.
        if (track.id != expectedId || track.missed != 0) {
            Fail("a newborn track did not take the counter's next id");
        }
        expectedId = expectedId < std::numeric_limits<int32_t>::max() ? expectedId + 1 : 1;
        ++born;
    }
    if (born > considered) {
        Fail("more tracks born than detections considered");
    }
    if (idAfter != expectedId) {
        Fail("the id counter moved by other than the number of tracks born");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    std::vector<BlobTrack> tracks;
    int32_t nextId = 1;
    switch (input.ConsumeIntegralInRange(0, 2)) {
    case 1:
        nextId = std::numeric_limits<int32_t>::max() - input.ConsumeIntegralInRange(0, 20);
        break;
    case 2:
        nextId = input.ConsumeIntegral<int32_t>();
        break;
    default:
        break;
    }

    std::vector<BlobDetection> detections;
    while (input.remaining_bytes() > 0) {
        const size_t count = input.ConsumeIntegralInRange<size_t>(0, 20);
        const bool nullDetections = input.ConsumeIntegralInRange(0, 15) == 0;
        const bool raw = input.ConsumeIntegralInRange(0, 7) == 0;
        const float smooth = input.ConsumeBool() ? FloatFromBits(input.ConsumeIntegral<uint32_t>())
                                                 : input.ConsumeFloatingPointInRange(0.0f, 1.0f);
        detections.assign(count, BlobDetection{});
        for (BlobDetection& d : detections) {
            d.x0 = CoordinateFrom(input, raw);
            d.y0 = CoordinateFrom(input, raw);
            d.x1 = d.x0 + std::fabs(CoordinateFrom(input, raw));
            d.y1 = d.y0 + std::fabs(CoordinateFrom(input, raw));
            d.area = CoordinateFrom(input, raw);
        }

        const std::vector<BlobTrack> before = tracks;
        const int32_t idBefore = nextId;
        // An exactly sized copy, so that a read past the count the tracker was given shows.
        std::vector<BlobDetection> exact(detections);
        exact.shrink_to_fit();
        UpdateTracks(tracks, nextId, nullDetections ? nullptr : exact.data(), exact.size(), smooth);
        CheckUpdate(before, idBefore, tracks, nextId, detections, nullDetections);
    }
    return 0;
}
