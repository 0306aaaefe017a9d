#pragma once

// Render scaling: the size the main pass is drawn at, from "Render_Scale" and the host
// viewport. "Auto" draws outputs up to about 9.8 million pixels at full size and larger ones
// at the pixel count of 3840 × 2160.

#include <cstdint>

struct RenderSize {
    float scale = 1.0f;
    int width = 16;
    int height = 16;

    int64_t Pixels() const { return static_cast<int64_t>(width) * height; }
};

// renderScale is the parameter's value (0 "Auto", 1 "Full", 2 "75%", 3 "50%"), rounded to
// the nearest option; sizes have a floor of 16 pixels.
RenderSize ComputeRenderSize(float renderScale, int hostWidth, int hostHeight);
