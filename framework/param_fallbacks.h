#pragma once

// What a frame reads for a common parameter that the effect does not declare, or whose value
// the host sent as something other than a finite number. Motion sensing is read at two points
// that fall back differently: the reveal pass as the motion parameters' own defaults, the
// motion field as the values it was tuned with.

namespace param::fallback {

inline constexpr float kMaskSource = 0.0f; // "Alpha (QuorAlpha)"
inline constexpr float kScope = 1.0f;      // an effect without "Scope" masks to the person
inline constexpr float kLumaKey = 0.12f;
inline constexpr float kRenderScale = 0.0f; // "Auto"
inline constexpr float kEdgeSmooth = 0.8f;
inline constexpr float kMotionMode = 0.0f; // "No Motion"
inline constexpr float kMotion = 1.0f;
inline constexpr float kRevealMotionSens = 0.6f;
inline constexpr float kRevealMotionDecay = 0.92f;
inline constexpr float kMotionFieldSens = 0.5f;
inline constexpr float kMotionFieldDecay = 0.9f;
inline constexpr float kStudio3D = 0.0f;
inline constexpr float kInertia = 1.0f;
inline constexpr float kDebris = 0.0f;
inline constexpr float kMaterial = 0.0f; // "None"
inline constexpr float kCollide = 1.0f;
inline constexpr float kGround = 1.0f;

} // namespace param::fallback
