#pragma once

// One RGBA8 picture in memory: straight (not premultiplied) alpha, as files store it, top row
// first, rows packed without padding.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostkit {

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    void Resize(int newWidth, int newHeight) {
        width = newWidth;
        height = newHeight;
        rgba.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    }
    size_t Stride() const { return static_cast<size_t>(width) * 4; }
    uint8_t* Row(int y) { return rgba.data() + static_cast<size_t>(y) * Stride(); }
    const uint8_t* Row(int y) const { return rgba.data() + static_cast<size_t>(y) * Stride(); }
};

} // namespace hostkit
