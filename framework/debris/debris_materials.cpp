/*
 * Holds the material table and turns a menu choice into one of its rows, then into uniforms.
 * MaterialOptions and DebrisMaterialRow both rest on the row order, so the menu and the lookup
 * agree only while the two leading options and the table stay in step. The row picked is what
 * DebrisSystem and DebrisDraw pass to SendDebrisMaterial for each of their programs.
 */
#include "framework/debris/debris_materials.h"

#include "host/shader_program.h"

#include <algorithm>
#include <utility>

// The table is built on the first call and lives until the program ends, so references to its rows
// can be kept. Values are matched to the struct's fields by position: a field added in the middle
// of DebrisMaterial needs a column at the same place in every row. A row too many fails to
// compile, but one too few leaves a zeroed row with a null name, which MaterialOptions cannot turn
// into a string.
const std::array<DebrisMaterial, kDebrisMaterialCount>& DebrisMaterials() {
    // clang-format off
    static const std::array<DebrisMaterial, kDebrisMaterialCount> rows = {{
        // name          mG     mTau   mInh  mPop   mSpin  flutA  flutW  stret  expan  twink  addit  mLife  sMin    sMax    spawn  drip  quant  turb   shape             sizeBy  rest   fric   collide
        {"Fragment",   0.03f, 0.3f,  2.0f, 0.13f, 3.5f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  1.8f,  0.012f, 0.034f, 1.0f,  0.0f, 0.0f,  0.0f,  kShapeFlake,      0.3f,   0.25f, 0.4f,  1.0f},
        {"Solid",      4.9f,  2.5f,  1.2f, 0.35f, 6.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  2.2f,  0.012f, 0.03f,  1.0f,  0.0f, 0.0f,  0.0f,  kShapeShard,      1.0f,   0.45f, 0.3f,  1.0f},
        {"Leaf Paper", 4.9f,  0.09f, 1.4f, 0.2f,  1.5f,  0.28f, 5.0f,  0.0f,  0.0f,  0.0f,  0.0f,  3.0f,  0.016f, 0.032f, 1.0f,  0.0f, 0.0f,  0.0f,  kShapeLeaf,       0.5f,   0.1f,  0.6f,  1.0f},
        {"Water",      4.9f,  1.5f,  1.3f, 0.45f, 0.0f,  0.0f,  0.0f,  0.12f, 0.0f,  0.0f,  0.0f,  1.4f,  0.004f, 0.012f, 2.2f,  1.0f, 0.0f,  0.0f,  kShapeDrop,       -1.0f,  0.05f, 0.25f, 1.0f},
        {"Viscous",    4.9f,  0.9f,  0.9f, 0.15f, 0.0f,  0.0f,  0.0f,  0.25f, 0.0f,  0.0f,  0.0f,  1.6f,  0.008f, 0.022f, 1.0f,  1.0f, 0.0f,  0.0f,  kShapeDrop,       -0.5f,  0.0f,  0.9f,  1.0f},
        {"Gas Fire",   -0.9f, 0.45f, 0.8f, 0.1f,  0.8f,  0.0f,  0.0f,  0.0f,  2.2f,  0.0f,  0.5f,  2.0f,  0.02f,  0.045f, 1.2f,  0.0f, 0.0f,  0.25f, kShapeCloud,      1.0f,   0.0f,  0.05f, 1.0f},
        {"Light",      0.0f,  0.35f, 0.7f, 0.08f, 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  1.0f,  1.0f,  1.0f,  0.006f, 0.016f, 1.6f,  0.0f, 0.0f,  0.05f, kShapeStar,       0.0f,   0.0f,  0.0f,  0.0f},
        {"Sparks",     2.2f,  0.7f,  1.6f, 0.3f,  0.0f,  0.0f,  0.0f,  0.35f, 0.0f,  0.3f,  1.0f,  0.9f,  0.004f, 0.01f,  2.0f,  0.0f, 0.0f,  0.0f,  kShapeStreak,     -0.3f,  0.5f,  0.2f,  1.0f},
        {"Sand Dust",  4.9f,  0.22f, 1.1f, 0.15f, 0.0f,  0.0f,  0.0f,  0.05f, 0.0f,  0.0f,  0.0f,  1.6f,  0.003f, 0.007f, 3.0f,  0.0f, 0.0f,  0.02f, kShapeGrain,      0.0f,   0.2f,  0.5f,  1.0f},
        {"Digital",    3.0f,  0.6f,  1.0f, 0.12f, 0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  0.0f,  1.2f,  0.008f, 0.02f,  1.2f,  0.0f, 1.0f,  0.0f,  kShapePixelBlock, 0.5f,   0.3f,  0.3f,  1.0f},
    }};
    // clang-format on
    return rows;
}

std::vector<std::string> MaterialOptions() {
    // These two entries are the offset of 2 that DebrisMaterialRow subtracts; adding another here
    // means changing it there.
    std::vector<std::string> options = {"None", "Auto"};
    for (const DebrisMaterial& material : DebrisMaterials()) {
        options.emplace_back(material.name);
    }
    return options;
}

int DebrisMaterialRow(int materialOption, int defaultMaterial) {
    // Option 4, "Leaf Paper", gives row 2, and option 11, "Digital", gives row 9. An option of 12
    // would give 10 and be clamped to 9; a default of -1 becomes row 0.
    const int row = materialOption >= 2 ? materialOption - 2 : defaultMaterial;
    return std::clamp(row, 0, kDebrisMaterialCount - 1);
}

// glUniform calls act on the program in use, so p must be bound before this runs.
void SendDebrisMaterial(ShaderProgram& p, const DebrisMaterial& m) {
    const std::pair<const char*, float> values[] = {{"mG", m.mG},
                                                    {"mTau", m.mTau},
                                                    {"mInherit", m.mInherit},
                                                    {"mPop", m.mPop},
                                                    {"mSpin", m.mSpin},
                                                    {"mFlutA", m.mFlutA},
                                                    {"mFlutW", m.mFlutW},
                                                    {"mStretch", m.mStretch},
                                                    {"mExpand", m.mExpand},
                                                    {"mTwinkle", m.mTwinkle},
                                                    {"mAdditive", m.mAdditive},
                                                    {"mLife", m.mLife},
                                                    {"mSizeMin", m.mSizeMin},
                                                    {"mSizeMax", m.mSizeMax},
                                                    {"mSpawn", m.mSpawn},
                                                    {"mDrip", m.mDrip},
                                                    {"mQuant", m.mQuant},
                                                    {"mTurb", m.mTurb},
                                                    {"mSizeBy", m.mSizeBy},
                                                    {"mRest", m.mRest},
                                                    {"mFric", m.mFric}};
    for (const auto& [name, value] : values) {
        glUniform1f(p.FindUniform(name), value);
    }
    // Sent apart from the list because it is an integer: GL rejects glUniform1f on an int uniform.
    glUniform1i(p.FindUniform("mShape"), m.mShape);
}
