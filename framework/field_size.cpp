/*
 * Derives the field grid's height from a viewport: 1920 × 1080 gives 480 × 1080 / 1920 = 270.
 */
#include "framework/field_size.h"

#include <algorithm>
#include <cmath>

int FieldHeightFor(int64_t viewportWidth, int64_t viewportHeight) {
    // A zero or negative side counts as 1, which keeps the division defined.
    const double width = static_cast<double>(std::max<int64_t>(viewportWidth, 1));
    const double height = static_cast<double>(std::max<int64_t>(viewportHeight, 1));
    const double rounded = std::round(kFieldWidth * height / width); // halves away from zero
    // The cap precedes the cast because a larger double might not fit an int.
    return static_cast<int>(std::max(16.0, std::min(rounded, 1.0e9)));
}
