#include "framework/passes/memory_size.h"

#include <algorithm>
#include <cmath>

namespace {

// Sides are worked out in double and made integers only once bounded, so that no scale or
// budget, however large, converts out of range. The bound is far beyond any GL texture,
// whose allocation then fails cleanly.
constexpr double kLargestSide = 1 << 20;

double RoundedSide(double side) {
    return std::max(8.0, std::round(side));
}

TargetSize CapAt(double width, double height, double pixels) {
    if (width * height > pixels) {
        const double f = 1.0 / std::sqrt(width * height / pixels);
        width = std::max(8.0, std::floor(width * f));
        height = std::max(8.0, std::floor(height * f));
    }
    return {static_cast<int>(std::min(width, kLargestSide)),
            static_cast<int>(std::min(height, kLargestSide))};
}

} // namespace

TargetSize CappedMemorySize(int width, int height, float scale) {
    const double s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0;
    return CapAt(RoundedSide(width * s), RoundedSide(height * s), kMemoryPixelCap);
}

TargetSize PrePassSize(int renderWidth, int renderHeight, float scale, double pixelBudget,
                       const int fixedSize[2]) {
    if (fixedSize[0] > 0 && fixedSize[1] > 0) {
        return {std::min(fixedSize[0], static_cast<int>(kLargestSide)),
                std::min(fixedSize[1], static_cast<int>(kLargestSide))};
    }
    double s = std::isfinite(scale) && scale > 0.0f ? scale : 1.0;
    const double rows = renderHeight;
    if (rows > 720.0 && rows * s < 720.0) {
        s = 720.0 / rows; // tall outputs keep at least 720 rows
    } else if (rows <= 720.0 && rows * s < rows) {
        s = 1.0; // small outputs get a full-size pre-pass
    }
    const double budget = std::max(4096.0, pixelBudget); // NaN gives 4096
    return CapAt(RoundedSide(renderWidth * s), RoundedSide(rows * s), budget);
}
