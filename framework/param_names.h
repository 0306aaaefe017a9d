#pragma once

// The framework's common parameters by name: what the host shows (with "_" as a space), what
// a frame reads them by, and the name of the float uniform each becomes in every program.

namespace param {

inline constexpr const char* kMotionMode = "Motion_Mode";
inline constexpr const char* kMotion = "Motion";
inline constexpr const char* kMotionSens = "Motion_Sens";
inline constexpr const char* kMotionDecay = "Motion_Decay";
inline constexpr const char* kStudio3D = "Studio_3D";
inline constexpr const char* kDebris = "Debris";
inline constexpr const char* kCollide = "Collide";
inline constexpr const char* kGround = "Ground";
inline constexpr const char* kMaterial = "Material";
inline constexpr const char* kEdgeSmooth = "Edge_Smooth";
inline constexpr const char* kInertia = "Inertia";
inline constexpr const char* kScope = "Scope";
inline constexpr const char* kMaskSource = "Mask_Source";
inline constexpr const char* kLumaKey = "Luma_Key";
inline constexpr const char* kRenderScale = "Render_Scale";
// Read by name when an effect declares it: the interval between history captures.
inline constexpr const char* kDelay = "Delay";

} // namespace param
