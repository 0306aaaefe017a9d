#include "effect/blob_detection.h"

#include "effect/label_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>

namespace {

constexpr int kCellSize = 4;
constexpr int kFloatsPerTexel = 4;
constexpr size_t kFloatsPerCellRow = kCellSize * kFloatsPerTexel;
constexpr float kCellMeanScale = 1.0f / (kCellSize * kCellSize);
constexpr int kMinComponentCells = 3;
constexpr int kMaxKept = kBlobSlots;
constexpr int kKeptWhenNaN = 8;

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
//
// The pass reads exactly the floats of the chosen channel, texel by texel along each of a cell
// band's four rows, which is all the memory traffic a per-cell mean needs; each row's four
// values form their own sum, so the adds of the four rows overlap instead of waiting on one
// another.
void MarkOccupiedCells(const float* texels, int width, int rows, int cols, int channel,
                       float threshold, uint8_t* occupancy) {
    const size_t rowFloats = static_cast<size_t>(width) * kFloatsPerTexel;
    const float* band = texels + channel;
    for (int row = 0; row < rows; ++row, band += rowFloats * kCellSize) {
        const float* r0 = band;
        const float* r1 = band + rowFloats;
        const float* r2 = band + 2 * rowFloats;
        const float* r3 = band + 3 * rowFloats;
        uint8_t* out = occupancy + static_cast<size_t>(row) * static_cast<size_t>(cols);
        for (int j = 0; j < cols; ++j) {
            const size_t at = static_cast<size_t>(j) * kFloatsPerCellRow;
            const float s0 = r0[at] + r0[at + 4] + r0[at + 8] + r0[at + 12];
            const float s1 = r1[at] + r1[at + 4] + r1[at + 8] + r1[at + 12];
            const float s2 = r2[at] + r2[at + 4] + r2[at + 8] + r2[at + 12];
            const float s3 = r3[at] + r3[at + 4] + r3[at + 8] + r3[at + 12];
            out[j] = ((s0 + s1) + (s2 + s3)) * kCellMeanScale > threshold ? 1 : 0;
        }
    }
}

// The first occupied cell at or after `from`, or `last` when there is none. Most of a grid is
// usually empty, so empty cells are passed over eight at a time.
int32_t NextOccupied(const uint8_t* occupied, int32_t from, int32_t last) {
    int32_t cell = from;
    for (; cell + 8 <= last; cell += 8) {
        uint64_t eight;
        std::memcpy(&eight, occupied + cell, sizeof eight);
        if (eight != 0) {
            break;
        }
    }
    while (cell < last && occupied[cell] == 0) {
        ++cell;
    }
    return cell;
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
                                     std::vector<int32_t>& cellVisited, int minSpanCells) {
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
    // Each entry carries its cell's column next to its index, so the walk needs no division
    // by the column count.
    const auto entryOf = [](int32_t cell, int32_t col) {
        return static_cast<uint64_t>(static_cast<uint32_t>(cell)) |
               static_cast<uint64_t>(static_cast<uint32_t>(col)) << 32;
    };
    const std::unique_ptr<uint64_t[]> stack(new uint64_t[cellCount]); // left uninitialised
    // The walk decides on one byte per cell, "occupied and not yet pushed", cleared as a cell
    // is pushed: a single load per neighbour from a table small enough to stay in the first
    // cache level, and one the seed scan can skip through eight claimed cells at a time. The
    // visited marks record every cell the walk takes.
    const std::unique_ptr<uint8_t[]> unclaimedCells(new uint8_t[cellCount]);
    uint8_t* unclaimed = unclaimedCells.get();
    std::memcpy(unclaimed, occupied, cellCount);
    const int32_t last = static_cast<int32_t>(cellCount);
    const int32_t lastCol = cols - 1;
    const int32_t topRowStart = last - cols;
    for (int32_t seed = NextOccupied(unclaimed, 0, last); seed < last;
         seed = NextOccupied(unclaimed, seed + 1, last)) {
        // Claiming at push time pushes every cell at most once, which bounds the stack and the
        // work by the number of cells.
        unclaimed[seed] = 0;
        uint64_t current = entryOf(seed, seed % cols); // the cell just popped
        size_t top = 0;
        int count = 0;
        int minCol = cols, maxCol = 0;
        // Cells are scanned in index order and every earlier occupied cell already belongs to
        // an earlier component, so the seed has the smallest index of its component: its row
        // is the lowest. The highest row is that of the largest index met.
        int32_t maxCell = seed;
        for (;;) {
            const int32_t cell = static_cast<int32_t>(static_cast<uint32_t>(current));
            const int32_t col = static_cast<int32_t>(current >> 32);
            ++count;
            visited[cell] = 1;
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            maxCell = std::max(maxCell, cell);
            // Whether a neighbour is taken follows the picture, which branches predict badly:
            // the entry is always written and the top moves only when it is taken. The last
            // entry pushed is also kept in a register, since it is the next one popped: the
            // walk goes on without waiting for the stack's memory.
            uint64_t lastPushed = 0;
            int32_t pushed = 0;
            const auto visit = [&](int32_t neighbour, int32_t neighbourCol) {
                const int32_t take = unclaimed[neighbour];
                unclaimed[neighbour] = 0;
                const uint64_t entry = entryOf(neighbour, neighbourCol);
                stack[top] = entry;
                top += static_cast<size_t>(take);
                lastPushed = take != 0 ? entry : lastPushed;
                pushed |= take;
            };
            // Left, right, below, above; the row tests need only the index.
            if (col > 0) {
                visit(cell - 1, col - 1);
            }
            if (col < lastCol) {
                visit(cell + 1, col + 1);
            }
            if (cell >= cols) {
                visit(cell - cols, col);
            }
            if (cell < topRowStart) {
                visit(cell + cols, col);
            }
            // Pop the last pushed cell (depth first).
            if (pushed != 0) {
                current = lastPushed;
            } else if (top > 0) {
                current = stack[top - 1];
            } else {
                break;
            }
            --top;
        }
        const int minRow = seed / cols;
        const int maxRow = maxCell / cols;
        if (count < kMinComponentCells || maxRow - minRow + 1 < minSpanCells ||
            maxCol - minCol + 1 < minSpanCells) {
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
