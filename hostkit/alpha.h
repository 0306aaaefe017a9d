#pragma once

// Conversions between the straight alpha of files and the premultiplied alpha FFGL effects
// work in, one row of RGBA8 pixels at a time, rounded to nearest.

#include <cstdint>

namespace hostkit {

void PremultiplyRow(const uint8_t* straight, uint8_t* premultiplied, int pixels);
// Colour above its alpha (which a premultiplied picture should not have) saturates at 255.
void UnpremultiplyRow(const uint8_t* premultiplied, uint8_t* straight, int pixels);

} // namespace hostkit
