#include "framework/render_scale.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kAutoPixelBudget = 8294400.0; // 3840 × 2160

float ScaleFor(float renderScale, int hostWidth, int hostHeight) {
    const float option = std::isnan(renderScale) ? 0.0f : std::floor(renderScale + 0.5f);
    if (option == 1.0f) {
        return 1.0f;
    }
    if (option == 2.0f) {
        return 0.75f;
    }
    if (option == 3.0f) {
        return 0.5f;
    }
    const double pixels = static_cast<double>(hostWidth) * static_cast<double>(hostHeight);
    if (pixels > 1.0) {
        const double c = std::sqrt(kAutoPixelBudget / pixels);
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
