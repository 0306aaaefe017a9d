/*
 * Sizes the analysis grid from the viewport's aspect and creates or frees its GPU targets as one
 * unit. Allocate first releases whatever is held, then creates targets in order until one fails; a
 * failure releases the rest, so height is nonzero only for a complete set. A caller gets the
 * height from FieldHeightFor, asks IsAllocatedAt whether the current set still fits, and allocates
 * again only when it does not.
 */
#include "framework/field_grid.h"

#include "host/scoped_bindings.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

int FieldHeightFor(int64_t viewportWidth, int64_t viewportHeight) {
    const double width = static_cast<double>(std::max<int64_t>(viewportWidth, 1));
    const double height = static_cast<double>(std::max<int64_t>(viewportHeight, 1));
    // 1920 × 1080 gives 480 × 1080 / 1920 = 270. Both sides were raised to at least 1, so an empty
    // viewport cannot divide by zero.
    const double rounded = std::round(kFieldWidth * height / width); // halves away from zero
    // Bounded before the cast, so that the value fits an int. 10000 × 100 rounds to 5 and becomes
    // 16.
    return static_cast<int>(std::max(16.0, std::min(rounded, 1.0e9)));
}

bool FieldGrid::Allocate(int newHeight, bool withMotion, bool withInertia, bool withPresence) {
    Release();
    auto allocate = [&](RenderTarget& target) {
        return target.Allocate(kFieldWidth, newHeight, GL_RGBA16F);
    };
    bool ok = allocate(maskWork) && allocate(blurScratch) && allocate(maskFieldPair[0]) &&
              allocate(maskFieldPair[1]);
    if (ok && withMotion) {
        ok = allocate(motionFieldPair[0]) && allocate(motionFieldPair[1]);
    }
    ok = ok && allocate(physPair[0]) && allocate(springPair[0]);
    if (ok && withInertia) {
        ok = allocate(inertiaTarget) && ride.Allocate(kFieldWidth, newHeight);
    }
    ok = ok && allocate(physPair[1]) && allocate(springPair[1]);
    // Each framebuffer refers to the textures of its own index, so both pairs must exist before
    // this loop.
    for (int k = 0; ok && k < 2; ++k) {
        ok = AttachOutputs(physicsOutputs[k], {&springPair[k], &physPair[k]});
    }
    for (int k = 0; ok && withPresence && k < 2; ++k) {
        ok = presencePrimaryPair[k].Allocate(kFieldWidth, newHeight, GL_RGBA32F) &&
             presenceCandidatePair[k].Allocate(kFieldWidth, newHeight, GL_RGBA32F) &&
             presenceStatePair[k].Allocate(kFieldWidth, newHeight, GL_RGBA32F) &&
             AttachOutputs(presenceOutputs[k], {&presencePrimaryPair[k], &presenceCandidatePair[k],
                                                &presenceStatePair[k]});
    }
    if (!ok) {
        Release();
        return false;
    }

    for (const RenderTarget* target : {&motionFieldPair[0], &motionFieldPair[1], &physPair[0],
                                       &physPair[1], &springPair[0], &springPair[1]}) {
        target->Clear(); // a motion pair that is not there is skipped
    }
    height = newHeight;
    maskFieldWarm = 2;
    motionFieldWarm = 2;
    physWarm = 2;
    presenceRestart = true;
    return true;
}

void FieldGrid::Release() {
    for (RenderTarget* target :
         {&maskWork, &blurScratch, &maskFieldPair[0], &maskFieldPair[1], &motionFieldPair[0],
          &motionFieldPair[1], &physPair[0], &physPair[1], &springPair[0], &springPair[1],
          &inertiaTarget, &presencePrimaryPair[0], &presencePrimaryPair[1],
          &presenceCandidatePair[0], &presenceCandidatePair[1], &presenceStatePair[0],
          &presenceStatePair[1]}) {
        target->Release();
    }
    ride.Release();
    for (GlFramebuffer* framebuffer :
         {&physicsOutputs[0], &physicsOutputs[1], &presenceOutputs[0], &presenceOutputs[1]}) {
        framebuffer->Release();
    }
    // FieldHeightFor returns at least 16, so 0 never matches a height it asks for.
    height = 0;
}

bool FieldGrid::IsAllocatedAt(int wantedHeight) const {
    return height == wantedHeight && maskWork.Exists() && blurScratch.Exists();
}
