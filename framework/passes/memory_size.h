#pragma once

// Sizes of the effect-memory targets. History and state follow the host viewport, capped at
// 1920 x 1080 pixels; the pre-pass follows the render size, with a floor of 720 rows for
// tall outputs, a pixel budget and an optional fixed size. Every side is at least 8.

#include <array>

using TargetSize = std::array<int, 2>;

// One texel of a target of this size in uv: `preTexel`, `stateTexel`.
inline std::array<float, 2> TexelOf(TargetSize size) {
    return {1.0f / static_cast<float>(size[0]), 1.0f / static_cast<float>(size[1])};
}

inline constexpr double kMemoryPixelCap = 1920.0 * 1080.0;

// round(side x scale), at least 8, then scaled down together to the cap. A scale that is not
// a positive finite number counts as 1.
TargetSize CappedMemorySize(int width, int height, float scale);

// The pre-pass size for a render size: fixedSize when both its sides are above 0, else the
// render size at scale (raised to keep 720 rows, or to full size at 720 rows and below),
// capped at max(4096, pixelBudget) pixels.
TargetSize PrePassSize(int renderWidth, int renderHeight, float scale, double pixelBudget,
                       const int fixedSize[2]);
