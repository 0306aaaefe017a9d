#pragma once

// The size of the analysis fields' grid: 480 texels wide, its height following the instance
// viewport's aspect, so that analysis and physics cost the same whatever the output size.

#include <array>
#include <cstdint>

constexpr int kFieldWidth = 480;

// max(16, round(480 × height / width)), in double precision, halves away from zero.
int FieldHeightFor(int64_t viewportWidth, int64_t viewportHeight);

// `fieldTexel`, the size of one texel in uv, for a grid of this height.
inline std::array<float, 2> FieldTexel(int height) {
    return {1.0f / kFieldWidth, 1.0f / static_cast<float>(height)};
}
