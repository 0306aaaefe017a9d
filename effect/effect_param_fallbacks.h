#pragma once

// What Quor Vantile reads for one of its own parameters that is missing or not a finite
// number (the framework's are in framework/param_fallbacks.h).

#include "framework/param_fallbacks.h"

namespace param::fallback {

inline constexpr float kBlobSource = 0.0f; // "Motion"
inline constexpr float kThreshold = 0.5f;
inline constexpr float kMaxBlobs = 8.0f;
inline constexpr float kBlobSmooth = 0.5f;
inline constexpr float kLabels = 1.0f;
inline constexpr float kCurves = 0.7f;

} // namespace param::fallback
