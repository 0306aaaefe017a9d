#include "effect/blob_detection.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

namespace {

constexpr int kCellSize = 4;
constexpr int kFloatsPerTexel = 4;
constexpr size_t kFloatsPerCellRow = kCellSize * kFloatsPerTexel;
constexpr float kCellMeanScale = 1.0f / (kCellSize * kCellSize);
constexpr int kMinComponentCells = 3;
constexpr int kMaxKept = 16;
constexpr int kKeptWhenNaN = 8;

// The four texel rows of a cell band are first added texel by texel over all four channels,
// a plain loop over contiguous floats that the compiler turns into vector adds; each cell's
// mean then adds its four column sums of the chosen channel. Every texel is read once, front
// to back. The column sums live on the stack: wider fields are summed in slices.
constexpr int kSliceTexels = 512;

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

// out[k] = the four rows' floats added; nothing aliases, which lets the loop become vector adds.
void AddFourRows(const float* __restrict r0, const float* __restrict r1, const float* __restrict r2,
                 const float* __restrict r3, float* __restrict out, size_t floats) {
    for (size_t k = 0; k < floats; ++k) {
        out[k] = r0[k] + r1[k] + r2[k] + r3[k];
    }
}

// Writes 1 for every whole cell whose channel mean is strictly above threshold, else 0.
void MarkOccupiedCells(const float* texels, int width, int rows, int cols, int channel,
                       float threshold, uint8_t* occupancy) {
    const size_t rowFloats = static_cast<size_t>(width) * kFloatsPerTexel;
    float columnSums[kSliceTexels * kFloatsPerTexel];
    const float* band = texels;
    for (int row = 0; row < rows; ++row, band += rowFloats * kCellSize) {
        for (int firstCell = 0; firstCell < cols; firstCell += kSliceTexels / kCellSize) {
            const int cells = std::min(kSliceTexels / kCellSize, cols - firstCell);
            const size_t floats = static_cast<size_t>(cells) * kFloatsPerCellRow;
            const float* r0 = band + static_cast<size_t>(firstCell) * kFloatsPerCellRow;
            AddFourRows(r0, r0 + rowFloats, r0 + 2 * rowFloats, r0 + 3 * rowFloats, columnSums,
                        floats);
            const float* column = columnSums + channel;
            uint8_t* out = occupancy + static_cast<size_t>(row) * cols + firstCell;
            for (int j = 0; j < cells; ++j, column += kFloatsPerCellRow) {
                const float sum = column[0] + column[4] + column[8] + column[12];
                out[j] = sum * kCellMeanScale > threshold ? 1 : 0;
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
    // The work stack never holds a cell twice, so it never needs more than one slot per cell.
    // Each entry carries its cell's row, so popping needs no division by the column count.
    struct StackCell {
        int32_t cell;
        int32_t row;
    };
    const std::unique_ptr<StackCell[]> stack(new StackCell[cellCount]); // left uninitialised
    const int32_t last = static_cast<int32_t>(cellCount);
    for (int32_t seed = 0; seed < last; ++seed) {
        if (!occupied[seed] || visited[seed]) {
            continue;
        }
        // Marking at push time pushes every cell at most once, which bounds the stack and the
        // work by the number of cells.
        size_t top = 0;
        stack[top++] = {seed, seed / cols};
        visited[seed] = 1;
        int count = 0;
        int minCol = cols, maxCol = 0, minRow = rows, maxRow = 0;
        // Whether a neighbour is taken follows the picture, which branches predict badly: the
        // entry is always written and the top moves only when it is taken.
        const auto visit = [&](int32_t cell, int32_t row) {
            const int32_t take = occupied[cell] & static_cast<int32_t>(visited[cell] == 0);
            visited[cell] |= take;
            stack[top] = {cell, row};
            top += static_cast<size_t>(take);
        };
        while (top > 0) {
            const auto [cell, row] = stack[--top];
            ++count;
            const int col = cell - row * cols;
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            if (col > 0) {
                visit(cell - 1, row);
            }
            if (col < cols - 1) {
                visit(cell + 1, row);
            }
            if (row > 0) {
                visit(cell - cols, row - 1);
            }
            if (row < rows - 1) {
                visit(cell + cols, row + 1);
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
