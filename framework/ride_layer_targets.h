#pragma once

// The inertia ride's state on the field grid (framework/passes/ride_layers.h): the luma of
// this and the last frame, the layer each texel belongs to, the per-layer sums and table, and
// the search for new layers. Allocated with the field grid when the ride is on, and cleared
// then: a cleared table has no layer.

#include "framework/render_target.h"

constexpr int kRideSlots = 8;        // layers followed at once
constexpr int kRideBirthSearch = 25; // whole-texel motions tried each way, -12 to 12

struct RideLayerTargets {
    // Allocates every target for a field grid of kFieldWidth x height; any failure releases
    // them all.
    bool Allocate(int width, int height);
    void Release();

    RenderTarget lumaPair[2];  // r luma
    RenderTarget layerPair[2]; // r layer id / 255, g unexplained change, b change
    RenderTarget fillScratch;  // the layers between the two tidying draws
    RenderTarget sums[2];      // kRideSlots x 1, float: added up by blending
    GlFramebuffer sumsOutputs; // draws both sums at once
    RenderTarget tableA[2];    // kRideSlots x 1, float: velocity, displacement
    RenderTarget tableB[2];    // spring velocity, state, calm frames
    GlFramebuffer tableOutputs[2];
    RenderTarget birthSearch; // kRideBirthSearch squared, float
    GlVertexArray points;     // empty: the sums draw a point per texel from its index

    int index = 0; // the current target of each pair
    // Frames since allocation: births are searched every other frame, which halves the
    // search's cost for a frame's delay in a layer's birth.
    int64_t frames = 0;
    // While above 0 the ride only learns the luma; set on allocation and whenever the ride
    // sat out a frame, since its layers no longer match the picture.
    int warm = 2;
};
