#pragma once

// BuildTuioBundle's bundle written without liblo, byte for byte as liblo writes it (OSC 1.0:
// big-endian figures, texts padded to four bytes, an immediate time tag). The module writes
// its tracks with it on every platform, so that it needs no liblo where it is installed;
// liblo stays the reference a test holds this writer to, and qv-render's reader.

#include "effect/tuio_bundle.h"

#include <cstdint>
#include <vector>

// Serialises the frame into `bytes` (resized to fit). Never fails; true for BuildTuioBundle's
// contract.
bool WriteTuioBundle(const TuioFrame& frame, std::vector<uint8_t>& bytes);
