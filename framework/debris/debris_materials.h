#pragma once

// The ten debris materials: how pieces of each move and look. A row is chosen by "Material"
// (its options after "None" and "Auto" are the rows' names, in order; "Auto" takes the
// effect's default) and sent to the debris programs as uniforms of the same names, all but
// the name and the collide factor, which scales "Collide".

#include <array>
#include <string>
#include <vector>

class ShaderProgram;

// The drawing shapes as the debris shaders number them (DEBRIS_SHAPE_FLAKE and on,
// debris_common.glsl).
enum DebrisShape : int {
    kShapeFlake,
    kShapeShard,
    kShapeLeaf,
    kShapeDrop,
    kShapeCloud,
    kShapeStar,
    kShapeStreak,
    kShapeGrain,
    kShapePixelBlock,
};
constexpr int kDebrisShapeCount = kShapePixelBlock + 1;

struct DebrisMaterial {
    const char* name; // the "Material" option that picks it
    float mG;        // gravity scale: 0 up to 0.5 floats with a small random gravity, < 0 rises
    float mTau;      // drag time constant, seconds
    float mInherit;  // share of the body's velocity a piece takes
    float mPop;      // outward kick
    float mSpin;     // spin scale
    float mFlutA;    // flutter amplitude
    float mFlutW;    // flutter angular frequency
    float mStretch;  // stretch along the motion
    float mExpand;   // growth over life
    float mTwinkle;  // brightness flicker
    float mAdditive; // glow share
    float mLife;     // lifetime, seconds
    float mSizeMin;  // size range, frame heights
    float mSizeMax;
    float mSpawn;  // birth-rate factor
    float mDrip;   // drips from the underside of still bodies
    float mQuant;  // pixel snapping
    float mTurb;   // turbulence
    int mShape;    // drawing shape, a DebrisShape
    float mSizeBy; // how violence changes size: > 0 bigger chunks, < 0 smaller drops
    float mRest;   // restitution
    float mFric;   // friction
    float collideFactor;
};

constexpr int kDebrisMaterialCount = 10;

// "Fragment", "Solid", "Leaf Paper", "Water", "Viscous", "Gas Fire", "Light", "Sparks",
// "Sand Dust", "Digital".
const std::array<DebrisMaterial, kDebrisMaterialCount>& DebrisMaterials();

// The options of "Material": "None", "Auto", then every material's name in table order.
std::vector<std::string> MaterialOptions();

// The row for a "Material" option index (0 "None" included, which has no debris): 2 and up
// are the materials in order, 1 ("Auto") and anything below take defaultMaterial; the result
// is clamped to 0..9.
int DebrisMaterialRow(int materialOption, int defaultMaterial);

// Sends a row to a debris program (bound) under the uniform names above; the collide factor is
// the caller's to combine with "Collide".
void SendDebrisMaterial(ShaderProgram& program, const DebrisMaterial& material);
