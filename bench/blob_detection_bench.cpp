// Blob detection and tracking on a 480 × 270 field copy, side by side with an OpenCV
// reference doing the same job and with a floor no detector can beat: one pass that only
// sums the chosen channel over the whole copy.

#include "effect/blob_detection.h"
#include "effect/blob_tracking.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <random>
#include <vector>

#ifdef QV_HAVE_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Builds a synthetic RGBA float field for a chosen pattern and times up to three jobs on it. Each
// benchmark takes the pattern number as its argument and makes its field once, before the timed
// loop, so building it is not counted. The two detecting benchmarks then see a still picture, but
// their track list and next id live outside the loop and carry over from one iteration to the
// next. The OpenCV job exists only when QV_HAVE_OPENCV is defined.
constexpr int kWidth = 480;
constexpr int kHeight = 270;
constexpr int kChannel = 0;
constexpr float kThreshold = 0.3f;
constexpr float kBlobSlots = 8.0f;

// The values are also the benchmark arguments and the indices into kNames in Label, so the order
// here, the names there and the DenseRange ends must change together.
enum Pattern { kEmpty, kThreeBlobs, kSixteenBlobs, kNoise };

std::vector<float> Field(Pattern pattern) {
    std::vector<float> field(static_cast<size_t>(kWidth) * kHeight * 4, 0.0f);
    // Fills a half-open rectangle, x1 and y1 excluded, with no bounds check. Texel (40, 40) starts
    // at float (40 * 480 + 40) * 4 = 76960.
    auto fill = [&](int x0, int y0, int x1, int y1, float v) {
        for (int y = y0; y < y1; ++y) {
            const size_t row = static_cast<size_t>(y) * kWidth;
            for (int x = x0; x < x1; ++x) {
                field[(row + static_cast<size_t>(x)) * 4 + kChannel] = v;
            }
        }
    };
    // The fixed seed gives every benchmark the same noise, so their times compare.
    std::mt19937 random(7);
    switch (pattern) {
    case kEmpty:
        break;
    case kThreeBlobs:
        fill(40, 40, 120, 120, 0.8f);
        fill(200, 100, 260, 220, 0.6f);
        fill(380, 20, 460, 60, 0.9f);
        break;
    case kSixteenBlobs:
        // Widths grow from 20 to 80 pixels on a 118 x 64 pitch, so no two blobs touch. The last
        // spans x 364 to 444 and y 202 to 232, inside the field. Sixteen is twice kBlobSlots,
        // which gives the cut something to drop.
        for (int i = 0; i < 16; ++i) {
            const int x = 10 + (i % 4) * 118;
            const int y = 10 + (i / 4) * 64;
            fill(x, y, x + 20 + 4 * i, y + 30, 0.7f);
        }
        break;
    case kNoise: {
        // The mean, 0.3, equals kThreshold, so averaged cells land closely on either side of it.
        std::uniform_real_distribution<float> value(0.0f, 0.6f);
        for (size_t i = kChannel; i < field.size(); i += 4) {
            field[i] = value(random);
        }
        break;
    }
    }
    return field;
}

void Label(benchmark::State& state, Pattern pattern) {
    static const char* const kNames[] = {"empty", "3 blobs", "16 blobs", "noise"};
    state.SetLabel(kNames[pattern]);
}

void BM_DetectAndTrack(benchmark::State& state) {
    const Pattern pattern = static_cast<Pattern>(state.range(0));
    const std::vector<float> field = Field(pattern);
    std::vector<uint8_t> occupancy;
    std::vector<int32_t> visited;
    std::vector<BlobTrack> tracks;
    int32_t nextId = 1;
    for (auto _ : state) {
        const std::vector<BlobDetection> found =
            FindBlobs(field, kWidth, kHeight, kChannel, kThreshold, kBlobSlots, occupancy, visited);
        UpdateTracks(tracks, nextId, found.data(), found.size(), 0.6f);
        benchmark::DoNotOptimize(tracks.data());
    }
    Label(state, pattern);
}

// Reads exactly the channel values a detector must read, with four independent sums so
// that the adds overlap instead of waiting on one another: the fastest plain pass.
void BM_ChannelSumFloor(benchmark::State& state) {
    const Pattern pattern = static_cast<Pattern>(state.range(0));
    const std::vector<float> field = Field(pattern);
    for (auto _ : state) {
        float sums[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        const float* texel = field.data() + kChannel;
        const size_t texels = field.size() / 4;
        size_t i = 0;
        // One texel is four floats, so a round of four advances 16. The 129600 texels here divide
        // evenly, and the tail loop below runs only if the size changes.
        for (; i + 4 <= texels; i += 4, texel += 16) {
            sums[0] += texel[0];
            sums[1] += texel[4];
            sums[2] += texel[8];
            sums[3] += texel[12];
        }
        for (; i < texels; ++i, texel += 4) {
            sums[0] += texel[0];
        }
        // Using all four sums keeps the compiler from dropping any of the reads.
        benchmark::DoNotOptimize(sums[0] + sums[1] + sums[2] + sums[3]);
    }
    Label(state, pattern);
}

#ifdef QV_HAVE_OPENCV
// The same job with OpenCV: cell means by area resampling of the whole cells, threshold,
// 4-connected components with their statistics, the three-cell minimum, area order, cut.
void BM_OpenCvReference(benchmark::State& state) {
    const Pattern pattern = static_cast<Pattern>(state.range(0));
    std::vector<float> field = Field(pattern);
    const int cols = kWidth / 4;
    // Integer division gives 67 rows, so the last two pixel rows, 268 and 269, belong to no cell.
    const int rows = kHeight / 4;
    std::vector<BlobTrack> tracks;
    int32_t nextId = 1;
    cv::Mat channel, cells, occupied, labels, stats, centroids;
    for (auto _ : state) {
        // This header points at the field's own memory without copying it, so the vector must
        // outlive it.
        const cv::Mat copy(kHeight, kWidth, CV_32FC4, field.data());
        // Cropping to whole cells makes the shrink exactly 4 to 1, so each resized value is the
        // mean of 16 pixels.
        cv::extractChannel(copy(cv::Rect(0, 0, cols * 4, rows * 4)), channel, kChannel);
        cv::resize(channel, cells, cv::Size(cols, rows), 0, 0, cv::INTER_AREA);
        cv::threshold(cells, occupied, kThreshold, 255.0, cv::THRESH_BINARY);
        // The labelling call needs an 8-bit image, while the threshold leaves floats.
        occupied.convertTo(occupied, CV_8U);
        const int count =
            cv::connectedComponentsWithStats(occupied, labels, stats, centroids, 4, CV_32S);
        std::vector<BlobDetection> found;
        // Label 0 is the background, so an empty field gives a count of 1 and no detections.
        for (int i = 1; i < count; ++i) {
            const int area = stats.at<int>(i, cv::CC_STAT_AREA);
            if (area < 3) {
                continue;
            }
            const int left = stats.at<int>(i, cv::CC_STAT_LEFT);
            const int top = stats.at<int>(i, cv::CC_STAT_TOP);
            // Edges become fractions of the grid, and the area counts occupied cells, not the
            // bounding box. The 40 to 120 square covers cells 10 to 30: left 10 / 120 = 0.083,
            // area 400 / 8040 = 0.05.
            found.push_back({static_cast<float>(left) / cols, static_cast<float>(top) / rows,
                             static_cast<float>(left + stats.at<int>(i, cv::CC_STAT_WIDTH)) / cols,
                             static_cast<float>(top + stats.at<int>(i, cv::CC_STAT_HEIGHT)) / rows,
                             static_cast<float>(area) / (rows * cols)});
        }
        // Sorting must precede the cut so that the largest blobs survive; equal areas keep their
        // label order.
        std::stable_sort(
            found.begin(), found.end(),
            [](const BlobDetection& a, const BlobDetection& b) { return a.area > b.area; });
        // Adding 0.5 rounds the float slot count to the nearest integer, and the min stops resize
        // from padding a short list with made-up blobs.
        found.resize(std::min<size_t>(found.size(), static_cast<size_t>(kBlobSlots + 0.5f)));
        UpdateTracks(tracks, nextId, found.data(), found.size(), 0.6f);
        benchmark::DoNotOptimize(tracks.data());
    }
    Label(state, pattern);
}
BENCHMARK(BM_OpenCvReference)->DenseRange(kEmpty, kNoise)->Unit(benchmark::kMicrosecond);
#endif

// DenseRange includes both ends, so each benchmark runs once per pattern, 0 to 3.
BENCHMARK(BM_ChannelSumFloor)->DenseRange(kEmpty, kNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DetectAndTrack)->DenseRange(kEmpty, kNoise)->Unit(benchmark::kMicrosecond);

} // namespace
