#pragma once

#include <cstdint>

// Where on the frame each blob's drawing can show, so the label shader evaluates only the
// blobs that can change a pixel.
//
// The frame's uv square is cut into a grid of kReachColumns x kReachRows tiles; each tile gets
// a 16-bit mask whose bit i is set when blob i's plate, box outline or connector to blob i + 1
// can reach some point of the tile. The masks are conservative: every reach is widened by one
// pixel, and the tiles along the frame's border stretch out to infinity, so a coordinate that
// strays outside 0..1 still finds a mask that covers it. A blob left out of a tile therefore
// changes no pixel there, and the shader's output equals that of the full loop bit for bit.
//
// The shader receives the masks as `uniform ivec4 blobReach[kReachVectors]`, two masks to a
// component, low half first: tile t = row * kReachColumns + column lives in element t / 8,
// component (t / 2) % 4, bits 16 * (t % 2) up.

constexpr int kReachColumns = 32;
constexpr int kReachRows = 18;
constexpr int kReachTiles = kReachColumns * kReachRows;
constexpr int kReachVectors = kReachTiles / 8;
constexpr int kReachInts = kReachVectors * 4;

// What the main program draws with this frame, as it receives it.
struct BlobReachInputs {
    const float (*blobBox)[4]; // uv x0, y0, x1, y1 per blob, blobCount of them at least
    int blobCount;             // as uploaded; clamped to 0..16 like the shader's loop
    float resolution[2];       // the `resolution` uniform: sets aspect and pixel size
    float labels;              // "Labels": plates only above 0.5
    float curves;              // "Curves": connectors only above 0
};

// Fills `packed` (kReachInts values) with the tile masks described above.
void ComputeBlobReach(const BlobReachInputs& inputs, int32_t packed[kReachInts]);

// Tile (column, row)'s mask out of a packed array.
uint16_t ReachMaskAt(const int32_t packed[kReachInts], int column, int row);
