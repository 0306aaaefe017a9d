#pragma once

// Quor Vantile's own parameters by name (the framework's are in framework/param_names.h).

#include "framework/param_names.h"

namespace param {

inline constexpr const char* kBlobSource = "Blob_Source";
inline constexpr const char* kThreshold = "Threshold";
inline constexpr const char* kMaxBlobs = "Max_Blobs";
inline constexpr const char* kBlobSmooth = "Blob_Smooth";
inline constexpr const char* kLabels = "Labels";
inline constexpr const char* kCurves = "Curves";
inline constexpr const char* kSmear = "Smear";
inline constexpr const char* kVolume3D = "Volume_3D";
inline constexpr const char* kMix = "Mix";

} // namespace param
