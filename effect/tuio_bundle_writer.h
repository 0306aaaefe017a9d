#pragma once

// BuildTuioBundle's bundle written without liblo, byte for byte as liblo writes it (OSC 1.0:
// big-endian figures, texts padded to four bytes, an immediate time tag). The Windows module
// writes its tracks with it: Debian has no liblo for mingw-w64, and liblo's Debian source
// could not be fetched to build one. A test holds the two writers to the same bytes.

#include "effect/tuio_bundle.h"

#include <cstdint>
#include <vector>

// Serialises the frame into `bytes` (resized to fit). Never fails; true for BuildTuioBundle's
// contract.
bool WriteTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes);
