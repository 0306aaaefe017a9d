#pragma once

#include <cstdint>

// One blob found in the read-back analysis field. Coordinates are field uv, which is the
// frame's uv (origin bottom left); x1 and y1 are exclusive edges. area is the component's
// cell count over the number of cells in the detection grid.
struct BlobDetection {
    float x0 = 0.0f;
    float y0 = 0.0f;
    float x1 = 0.0f;
    float y1 = 0.0f;
    float area = 0.0f;
};

// One tracked blob: the box shown (eased toward the target), the box of the detection it
// matched last, its visibility, and how long it has lived or gone unseen.
struct BlobTrack {
    float box[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // displayed x0, y0, x1, y1
    float target[4] = {0.0f, 0.0f, 0.0f, 0.0f}; // last matched detection's box
    float alpha = 0.0f;                         // visibility 0..1
    float area = 0.0f;                          // last matched detection's area
    float age = 0.0f;                           // updates lived / 60
    int32_t id = 0;                             // unique within the instance
    int32_t missed = 0;                         // consecutive updates without a match
};

static_assert(sizeof(BlobDetection) == 20, "BlobDetection is five floats");
static_assert(sizeof(BlobTrack) == 52, "BlobTrack is thirteen 32-bit values");
