/*
 * Allocates, clears and frees two targets together, leaving the current index as it was.
 */
#include "framework/target_pair.h"

bool TargetPair::Allocate(int width, int height, GLenum internalFormat) {
    Release();
    if (!targets[0].Allocate(width, height, internalFormat) ||
        !targets[1].Allocate(width, height, internalFormat)) {
        // The first target may already exist when the second fails.
        Release();
        return false;
    }
    Clear();
    return true;
}

void TargetPair::Release() {
    targets[0].Release();
    targets[1].Release();
}

void TargetPair::Clear() const {
    targets[0].Clear();
    targets[1].Clear();
}
