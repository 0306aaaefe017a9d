#pragma once

// The three-letter code on a track's label plate. It comes from the track's id alone, so a
// track keeps its code for life: letter k is int(hash11(id x 3.1 + k) x 26), hash11 being the
// shader library's, worked out here in the same single-precision steps.
//
// A busy show makes a new id every second or so and reaches every code within hours, some of
// which spell a slur or an obscenity. Those are listed (kBlockedLabelCodes, in label_codes.cpp,
// the one place), and an id whose code is listed takes the next candidate instead: the same
// hash of id x 3.1 + k + 3s for salt s = 1, 2, ... until the code is clean. Ids with a clean
// code keep the plain one.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Letters 0..25 for A..Z, first letter first.
using LabelCode = std::array<int, 3>;

LabelCode LabelCodeForId(int32_t id);

// The shader library's hash11 on the CPU, in the same single-precision steps.
float Hash11(float p);

// The letters packed as the shader reads them: first | second << 5 | third << 10.
int32_t PackLabelCode(const LabelCode& code);

// "ABC" for A, B, C.
std::string LabelCodeText(const LabelCode& code);

// Whether the code spells something no plate may show.
bool IsBlockedLabelCode(const LabelCode& code);

// The list itself, for the tests.
const std::vector<std::string>& BlockedLabelCodes();
