/*
 * Sets up and releases the field stages as one set, with height as its mark: written last on
 * success and zeroed by Release, it matches a wanted height only for a complete set.
 */
#include "framework/field_grid.h"

bool FieldGrid::Allocate(int newHeight, const FieldStages& stages) {
    Release();
    // The chain stops at the first failing Setup, so Release also meets stages never set up.
    const bool ok = mask.Setup(newHeight) && (!stages.motion || motion.Setup(newHeight)) &&
                    physics.Setup(newHeight) && (!stages.ride || ride.Setup(newHeight)) &&
                    (!stages.presence || presence.Setup(newHeight));
    if (!ok) {
        Release();
        return false;
    }
    height = newHeight;
    return true;
}

void FieldGrid::Release() {
    mask.Release();
    motion.Release();
    physics.Release();
    ride.Release();
    presence.Release();
    height = 0;
}

bool FieldGrid::IsAllocatedAt(int wantedHeight) const {
    return height == wantedHeight && mask.maskWork.Exists() && mask.blurScratch.Exists();
}
