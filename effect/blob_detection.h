#pragma once

#include "effect/blob_types.h"

#include <cstdint>
#include <vector>

// Finds the blobs in one channel of a read-back analysis field.
//
// The channel is averaged over 4 x 4-texel cells; a cell is occupied when its mean is strictly
// above `threshold` (a NaN mean, or a NaN threshold, leaves it empty). Occupied cells are joined
// into 4-connected components, components of fewer than three cells are dropped, as are those
// fewer than `minSpanCells` cells tall or wide (a stripe), and the rest
// come back largest first, equal areas in scan order (the component whose first cell comes
// first, bottom row first and left to right). At most int(maxBlobs + 0.5), clamped to 1..16, are
// kept; a NaN maxBlobs keeps 8, the parameter's default, and infinities clamp.
//
// Boxes are in field uv over the grid of whole cells: the 0 to 3 texels past the last whole cell
// on the right and at the top are ignored, so x1 = 1 and y1 = 1 are the grid's edges.
//
// fieldCopy holds width x height RGBA texels, rows from the bottom, texel (x, y) channel k at
// float (y * width + x) * 4 + k. Width or height below 4, a copy of fewer than width x height x 4
// floats, or a channel outside 0..3 gives an empty list.
//
// cellOccupancy and cellVisited are scratch, resized here; the caller keeps them only so that
// their storage is reused from frame to frame. On return they hold each cell's occupancy and
// whether the component walk took it.
//
// Cost: one linear sweep over the texel rows that make up whole cells, then work linear in the
// number of cells. The only allocations are the component stack, a byte per cell that the walk
// reads, and the result (at most 16 entries).
std::vector<BlobDetection> FindBlobs(const std::vector<float>& fieldCopy, int width, int height,
                                     int channel, float threshold, float maxBlobs,
                                     std::vector<uint8_t>& cellOccupancy,
                                     std::vector<int32_t>& cellVisited, int minSpanCells = 1);
