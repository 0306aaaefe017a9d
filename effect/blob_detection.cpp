#include "effect/blob_detection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>

namespace {

constexpr int kCellSize = 4;
constexpr int kFloatsPerTexel = 4;
constexpr size_t kFloatsPerCellRow = kCellSize * kFloatsPerTexel;
constexpr float kCellMeanScale = 1.0f / (kCellSize * kCellSize);
constexpr int kMinComponentCells = 3;
constexpr int kMaxKept = 16;
constexpr int kKeptWhenNaN = 8;

// Cell sums for one band of four texel rows live on the stack. A 480-wide field is 120 cells, so
// one slice covers it and the band is read as four consecutive rows; wider fields are summed in
// slices of this many cells.
constexpr int kSliceCells = 256;

int KeepCount(float maxBlobs) {
    if (std::isnan(maxBlobs)) {
        return kKeptWhenNaN;
    }
    // Clamp before converting: int(x) is undefined for x out of int's range.
    const float rounded = maxBlobs + 0.5f;
    if (rounded >= static_cast<float>(kMaxKept)) {
        return kMaxKept;
    }
    if (rounded < 1.0f) {
        return 1;
    }
    return static_cast<int>(rounded);
}

// Writes 1 for every whole cell whose channel mean is strictly above threshold, else 0.
// Each cell's 16 texels are added in row-major order, as a plain per-cell loop would add them,
// but the memory is walked row by row so that every texel row is read once, front to back.
void MarkOccupiedCells(const float* texels, int width, int rows, int cols, int channel,
                       float threshold, uint8_t* occupancy) {
    const size_t rowFloats = static_cast<size_t>(width) * kFloatsPerTexel;
    const size_t bandFloats = rowFloats * kCellSize;
    const size_t sliceFloats = static_cast<size_t>(kSliceCells) * kFloatsPerCellRow;
    float sums[kSliceCells];
    const float* band = texels + channel;
    uint8_t* out = occupancy;
    for (int row = 0; row < rows; ++row, band += bandFloats, out += cols) {
        const float* slice = band;
        for (int first = 0; first < cols; first += kSliceCells, slice += sliceFloats) {
            const int count = std::min(kSliceCells, cols - first);
            std::fill(sums, sums + count, 0.0f);
            const float* texelRow = slice;
            for (int r = 0; r < kCellSize; ++r, texelRow += rowFloats) {
                const float* p = texelRow;
                for (int j = 0; j < count; ++j, p += kFloatsPerCellRow) {
                    float sum = sums[j];
                    sum += p[0];
                    sum += p[4];
                    sum += p[8];
                    sum += p[12];
                    sums[j] = sum;
                }
            }
            for (int j = 0; j < count; ++j) {
                out[first + j] = sums[j] * kCellMeanScale > threshold ? 1 : 0;
            }
        }
    }
}

// Keeps `kept` ordered by area, largest first, and at most `keep` long. A newcomer goes after
// every entry of equal area, so feeding components in scan order leaves exactly the first `keep`
// entries of a stable sort of all of them, without holding the others.
void KeepLargest(std::vector<BlobDetection>& kept, const BlobDetection& blob, size_t keep) {
    // Room for one past `keep`, so the insert below never reallocates.
    if (kept.capacity() <= keep) {
        kept.reserve(keep + 1);
    }
    const auto pos = std::upper_bound(
        kept.begin(), kept.end(), blob,
        [](const BlobDetection& a, const BlobDetection& b) { return a.area > b.area; });
    if (pos == kept.end() && kept.size() >= keep) {
        return;
    }
    kept.insert(pos, blob);
    if (kept.size() > keep) {
        kept.pop_back();
    }
}

} // namespace

std::vector<BlobDetection> FindBlobs(const std::vector<float>& fieldCopy, int width, int height,
                                     int channel, float threshold, float maxBlobs,
                                     std::vector<uint8_t>& cellOccupancy,
                                     std::vector<int32_t>& cellVisited) {
    cellOccupancy.clear();
    cellVisited.clear();
    if (width < kCellSize || height < kCellSize || channel < 0 || channel >= kFloatsPerTexel) {
        return {};
    }
    // Divide rather than multiply: the check itself cannot overflow, whatever the sizes.
    if (fieldCopy.size() / kFloatsPerTexel / static_cast<size_t>(width) <
        static_cast<size_t>(height)) {
        return {};
    }
    const int cols = width / kCellSize;
    const int rows = height / kCellSize;
    const size_t cellCount = static_cast<size_t>(rows) * static_cast<size_t>(cols);
    // Cell indices are kept as int32; no real field comes near this.
    if (cellCount > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
        return {};
    }

    cellOccupancy.resize(cellCount);
    MarkOccupiedCells(fieldCopy.data(), width, rows, cols, channel, threshold,
                      cellOccupancy.data());
    cellVisited.assign(cellCount, 0);

    const size_t keep = static_cast<size_t>(KeepCount(maxBlobs));
    const float colsF = static_cast<float>(cols);
    const float rowsF = static_cast<float>(rows);
    const float cellsF = static_cast<float>(cellCount);
    const uint8_t* occupied = cellOccupancy.data();
    int32_t* visited = cellVisited.data();

    std::vector<BlobDetection> blobs;
    std::vector<int32_t> stack;
    const int32_t last = static_cast<int32_t>(cellCount);
    for (int32_t seed = 0; seed < last; ++seed) {
        if (!occupied[seed] || visited[seed]) {
            continue;
        }
        // Marking at push time pushes every cell at most once, which bounds the stack and the
        // work by the number of cells.
        stack.clear();
        stack.push_back(seed);
        visited[seed] = 1;
        int count = 0;
        int minCol = cols, maxCol = 0, minRow = rows, maxRow = 0;
        const auto visit = [&](int32_t cell) {
            if (occupied[cell] && !visited[cell]) {
                visited[cell] = 1;
                stack.push_back(cell);
            }
        };
        while (!stack.empty()) {
            const int32_t cell = stack.back();
            stack.pop_back();
            ++count;
            const int row = cell / cols;
            const int col = cell - row * cols;
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            if (col > 0) {
                visit(cell - 1);
            }
            if (col < cols - 1) {
                visit(cell + 1);
            }
            if (row > 0) {
                visit(cell - cols);
            }
            if (row < rows - 1) {
                visit(cell + cols);
            }
        }
        if (count < kMinComponentCells) {
            continue;
        }
        BlobDetection blob;
        blob.x0 = static_cast<float>(minCol) / colsF;
        blob.y0 = static_cast<float>(minRow) / rowsF;
        blob.x1 = static_cast<float>(maxCol + 1) / colsF;
        blob.y1 = static_cast<float>(maxRow + 1) / rowsF;
        blob.area = static_cast<float>(count) / cellsF;
        KeepLargest(blobs, blob, keep);
    }
    return blobs;
}
