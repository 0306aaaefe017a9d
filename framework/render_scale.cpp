/*
 * Turns the render scale option and the host's size into the size to draw at. ScaleFor picks one
 * factor, and ScaledSide applies it to each side separately.
 */
#include "framework/render_scale.h"

#include "host/params.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAutoPixelBudget = 8294400.0; // 3840 × 2160

float ScaleFor(float renderScale, int hostWidth, int hostHeight) {
    switch (ffglqs::OptionIndex(renderScale)) {
    case 1:
        return 1.0f;
    case 2:
        return 0.75f;
    case 3:
        return 0.5f;
    default:
        break; // "Auto", and values naming no option
    }
    const double pixels = static_cast<double>(hostWidth) * static_cast<double>(hostHeight);
    if (pixels > 1.0) {
        const double c = std::sqrt(kAutoPixelBudget / pixels);
        // At 5120 × 2880, c is sqrt(8294400 / 14745600) = 0.75, giving 3840 × 2160. A factor of
        // 0.92 or more counts as full size.
        return c < 0.92 ? static_cast<float>(c) : 1.0f;
    }
    return 1.0f;
}

int ScaledSide(int side, float scale) {
    const float scaled = std::round(static_cast<float>(side) * scale); // halves away from zero
    return std::max(16, static_cast<int>(scaled));
}

} // namespace

RenderSize ComputeRenderSize(float renderScale, int hostWidth, int hostHeight) {
    RenderSize size;
    size.scale = ScaleFor(renderScale, hostWidth, hostHeight);
    size.width = ScaledSide(hostWidth, size.scale);
    size.height = ScaledSide(hostHeight, size.scale);
    return size;
}
