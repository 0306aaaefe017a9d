/*
 * Groups occupied grid cells that touch along an edge, not merely at a corner, and returns each
 * group's bounding box and area as fractions of the grid. The grid is row by row and must hold at
 * least rows * cols entries. Each group is flooded from its first cell in scan order, then the
 * groups are sorted and cut to the wanted number.
 */
#pragma once

// The blob detector's components the plainest way, for the tests and the fuzz target to
// check the optimised detector against: a stack walk per unvisited occupied cell, components
// of three cells or more, a stable sort by area, the first `keep`.

#include "effect/blob_types.h"

#include <algorithm>
#include <cstdint>
#include <vector>

inline std::vector<BlobDetection> PlainBlobComponents(const std::vector<uint8_t>& occupied,
                                                      int rows, int cols, size_t keep) {
    std::vector<uint8_t> visited(occupied.size(), 0);
    std::vector<BlobDetection> blobs;
    const int cells = rows * cols;
    for (int seed = 0; seed < cells; ++seed) {
        const size_t seedAt = static_cast<size_t>(seed);
        if (!occupied[seedAt] || visited[seedAt]) {
            continue;
        }
        std::vector<int> stack{seed};
        // Cells are marked when pushed, not when popped, so one reached from two neighbours is
        // stacked and counted once.
        visited[seedAt] = 1;
        int count = 0, minCol = cols, maxCol = 0, minRow = rows, maxRow = 0;
        while (!stack.empty()) {
            const int cell = stack.back();
            stack.pop_back();
            const int col = cell % cols, row = cell / cols;
            ++count;
            minCol = std::min(minCol, col);
            maxCol = std::max(maxCol, col);
            minRow = std::min(minRow, row);
            maxRow = std::max(maxRow, row);
            const int neighbours[4][2] = {{col > 0, cell - 1},
                                          {col < cols - 1, cell + 1},
                                          {row > 0, cell - cols},
                                          {row < rows - 1, cell + cols}};
            for (const auto& [exists, next] : neighbours) {
                const size_t nextAt = static_cast<size_t>(next);
                // `exists` must be tested first: at the grid's border `next` may be -1 or past the
                // end.
                if (exists && occupied[nextAt] && !visited[nextAt]) {
                    visited[nextAt] = 1;
                    stack.push_back(next);
                }
            }
        }
        if (count >= 3) {
            // The +1 gives the far edge of the last cell: columns 2 to 4 of 8 become 0.25 to
            // 0.625. Three cells in an 8 by 4 grid have area 3/32.
            blobs.push_back({static_cast<float>(minCol) / static_cast<float>(cols),
                             static_cast<float>(minRow) / static_cast<float>(rows),
                             static_cast<float>(maxCol + 1) / static_cast<float>(cols),
                             static_cast<float>(maxRow + 1) / static_cast<float>(rows),
                             static_cast<float>(count) / static_cast<float>(cells)});
        }
    }
    // Stability keeps equal areas in scan order, which makes the result repeatable.
    std::stable_sort(
        blobs.begin(), blobs.end(),
        [](const BlobDetection& a, const BlobDetection& b) { return a.area > b.area; });
    blobs.resize(std::min(blobs.size(), keep));
    return blobs;
}
