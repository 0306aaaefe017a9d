/*
 * Allocates and frees the inertia ride's GL objects as one set. The first failure stops further
 * allocation through the ok flag, and Release then frees whatever was made.
 */
#include "framework/ride_layer_targets.h"

bool RideLayerTargets::Allocate(int width, int height) {
    // RenderTarget::Allocate refuses a target that already exists, so a repeated call, for a new
    // size say, must empty the set first.
    Release();
    bool ok = true;
    for (int k = 0; ok && k < 2; ++k) {
        ok = lumaPair[k].Allocate(width, height, GL_RGBA16F) &&
             layerPair[k].Allocate(width, height, GL_RGBA8) &&
             sums[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             tableA[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             tableB[k].Allocate(kRideSlots, 1, GL_RGBA32F) &&
             AttachOutputs(tableOutputs[k], {&tableA[k], &tableB[k]});
    }
    ok = ok && fillScratch.Allocate(width, height, GL_RGBA8) &&
         birthSearch.Allocate(kRideBirthSearch, kRideBirthSearch, GL_RGBA32F) &&
         AttachOutputs(sumsOutputs, {&sums[0], &sums[1]}) && points.Create();
    if (!ok) {
        Release();
        return false;
    }
    // Fresh texture storage has undefined contents, so the pairs carried from frame to frame start
    // from zero.
    for (int k = 0; k < 2; ++k) {
        for (const RenderTarget* target : {&lumaPair[k], &layerPair[k], &tableA[k], &tableB[k]}) {
            target->Clear();
        }
    }
    index = 0;
    frames = 0;
    warm = 2;
    return true;
}

void RideLayerTargets::Release() {
    for (int k = 0; k < 2; ++k) {
        for (RenderTarget* target :
             {&lumaPair[k], &layerPair[k], &sums[k], &tableA[k], &tableB[k]}) {
            target->Release();
        }
        tableOutputs[k].Release();
    }
    fillScratch.Release();
    birthSearch.Release();
    sumsOutputs.Release();
    points.Release();
}
