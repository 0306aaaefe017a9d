// Blob detection on arbitrary fields: sizes (negative and huge included), channels, thresholds,
// "Max_Blobs" values and texels, with copies shorter than the sizes claim.
//
// Input: texel bytes first, one float each (a byte table below, or raw bits); the last bytes
// choose the sizes and the numbers. The field copy is a vector of exactly the floats given,
// so that AddressSanitizer sees any read past it.
//
// Beyond memory errors, each result is checked against the header's promises and against a
// plain component walk over the occupancy the detector reports.

#include "effect/blob_detection.h"
#include "effect/label_geometry.h"
#include "host/ffgl_abi.h"
#include "tests/support/plain_blob_components.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// The largest field copy made, in floats: bigger sizes are still tried, with a short copy.
constexpr int64_t kMaxFloats = int64_t{1} << 20;

[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

using ffgl::FloatFromBits;

// Texel values: mostly 0..1 in 250 steps, with the values that break naive sums.
float TexelFromByte(uint8_t byte) {
    switch (byte) {
    case 251:
        return std::numeric_limits<float>::quiet_NaN();
    case 252:
        return std::numeric_limits<float>::infinity();
    case 253:
        return -std::numeric_limits<float>::infinity();
    case 254:
        return -1.0f;
    case 255:
        return std::numeric_limits<float>::max();
    default:
        return static_cast<float>(byte) / 250.0f;
    }
}

int SideFrom(FuzzedDataProvider& input) {
    return input.ConsumeBool() ? input.ConsumeIntegral<int>()
                               : input.ConsumeIntegralInRange(-1, 160);
}

float NumberFrom(FuzzedDataProvider& input, float low, float high) {
    return input.ConsumeBool() ? FloatFromBits(input.ConsumeIntegral<uint32_t>())
                               : input.ConsumeFloatingPointInRange(low, high);
}

// What the header says is kept: int(maxBlobs + 0.5) held to 1..16, 8 for NaN.
size_t KeepCount(float maxBlobs) {
    if (std::isnan(maxBlobs)) {
        return 8;
    }
    const float rounded = maxBlobs + 0.5f;
    return rounded >= 16.0f ? 16 : (rounded < 1.0f ? 1 : static_cast<size_t>(rounded));
}

// Each cell's mean, worked out in double: the detector's float sums may differ from it only
// by rounding, so a cell whose mean is near the threshold (or whose sums could overflow a
// float) is not judged.
void CheckOccupancy(const std::vector<float>& texels, int width, int rows, int cols, int channel,
                    float threshold, const std::vector<uint8_t>& occupancy) {
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            double sum = 0.0;
            double magnitude = 0.0;
            for (int y = 4 * row; y < 4 * row + 4; ++y) {
                for (int x = 4 * col; x < 4 * col + 4; ++x) {
                    const size_t texel = static_cast<size_t>(y) * static_cast<size_t>(width) +
                                         static_cast<size_t>(x);
                    const float v = texels[texel * 4 + static_cast<size_t>(channel)];
                    sum += v;
                    magnitude += std::fabs(static_cast<double>(v));
                }
            }
            if (!std::isfinite(magnitude) || magnitude > 1e37 || std::isnan(threshold)) {
                continue;
            }
            const double mean = sum / 16.0;
            const double margin = 1e-5 * (magnitude / 16.0 + std::fabs(threshold)) + 1e-30;
            if (std::fabs(mean - threshold) <= margin) {
                continue;
            }
            const bool expected = mean > threshold;
            if (occupancy[static_cast<size_t>(row) * static_cast<size_t>(cols) +
                          static_cast<size_t>(col)] != (expected ? 1 : 0)) {
                Fail("a cell's occupancy disagrees with its mean");
            }
        }
    }
}

bool SameBlobs(const std::vector<BlobDetection>& a, const std::vector<BlobDetection>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof a[0]) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider input(data, size);
    const int width = SideFrom(input);
    const int height = SideFrom(input);
    const int channel =
        input.ConsumeBool() ? input.ConsumeIntegral<int>() : input.ConsumeIntegralInRange(0, 3);
    const float threshold = NumberFrom(input, -0.1f, 1.1f);
    const float maxBlobs = NumberFrom(input, -2.0f, 20.0f);
    const bool rawTexels = input.ConsumeBool();
    // Mostly exactly what the sizes need; now and then fewer, which must be refused.
    const int64_t shortfall = input.ConsumeBool() ? input.ConsumeIntegralInRange(1, 64) : 0;

    // In double: two int sides times four can pass int64's range.
    const double needed = width > 0 && height > 0 ? static_cast<double>(width) * height * 4.0 : 0.0;
    int64_t floats = 0;
    if (needed > 0.0) {
        floats = needed <= kMaxFloats
                     ? std::max<int64_t>(static_cast<int64_t>(needed) - shortfall, 0)
                     : 1024;
    }
    std::vector<float> field(static_cast<size_t>(floats), 0.0f);
    for (float& value : field) {
        if (input.remaining_bytes() == 0) {
            break;
        }
        value = rawTexels ? FloatFromBits(input.ConsumeIntegral<uint32_t>())
                          : TexelFromByte(input.ConsumeIntegral<uint8_t>());
    }

    std::vector<uint8_t> occupancy;
    std::vector<int32_t> visited;
    const std::vector<BlobDetection> blobs =
        FindBlobs(field, width, height, channel, threshold, maxBlobs, occupancy, visited);

    const bool readable = width >= 4 && height >= 4 && channel >= 0 && channel <= 3 &&
                          static_cast<double>(field.size()) >= needed;
    if (!readable) {
        if (!blobs.empty()) {
            Fail("blobs found in a field that cannot be read");
        }
        return 0;
    }

    const int cols = width / 4;
    const int rows = height / 4;
    const size_t cells = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    if (occupancy.size() != cells || visited.size() != cells) {
        Fail("scratch is not one entry per cell");
    }
    for (size_t i = 0; i < cells; ++i) {
        if (occupancy[i] > 1 || visited[i] != occupancy[i]) {
            Fail("the walk did not take exactly the occupied cells");
        }
    }
    CheckOccupancy(field, width, rows, cols, channel, threshold, occupancy);

    if (blobs.size() > KeepCount(maxBlobs) || blobs.size() > static_cast<size_t>(kBlobSlots)) {
        Fail("more blobs than Max_Blobs keeps");
    }
    for (const BlobDetection& blob : blobs) {
        if (!(blob.x0 >= 0.0f && blob.x0 < blob.x1 && blob.x1 <= 1.0f && blob.y0 >= 0.0f &&
              blob.y0 < blob.y1 && blob.y1 <= 1.0f && blob.area > 0.0f && blob.area <= 1.0f)) {
            Fail("a blob outside the unit square or without area");
        }
    }
    if (!SameBlobs(blobs, PlainBlobComponents(occupancy, rows, cols, KeepCount(maxBlobs)))) {
        Fail("blobs differ from the plain walk over the same occupancy");
    }

    // Scratch left by this call changes nothing in the next.
    const std::vector<BlobDetection> again =
        FindBlobs(field, width, height, channel, threshold, maxBlobs, occupancy, visited);
    if (!SameBlobs(blobs, again)) {
        Fail("a second call with used scratch finds other blobs");
    }
    return 0;
}
