#include "hostkit/alpha.h"

#include <array>

namespace hostkit {
namespace {

// round(value / 255) for value in 0..255*255, without a division.
inline uint8_t DivideBy255(uint32_t value) {
    value += 128;
    return static_cast<uint8_t>((value + (value >> 8)) >> 8);
}

// 255 * 2^24 / alpha, rounded up: colour * scale >> 24 then rounds colour * 255 / alpha to
// nearest exactly (halves up), where a 16-bit scale would be off by one now and then.
const std::array<uint64_t, 256>& UnpremultiplyScales() {
    static const std::array<uint64_t, 256> scales = [] {
        std::array<uint64_t, 256> table{};
        for (uint64_t alpha = 1; alpha < 256; ++alpha) {
            table[alpha] = ((255ull << 24) + alpha - 1) / alpha;
        }
        return table;
    }();
    return scales;
}

} // namespace

void PremultiplyRow(const uint8_t* straight, uint8_t* premultiplied, int pixels) {
    for (int i = 0; i < pixels; ++i, straight += 4, premultiplied += 4) {
        const uint32_t alpha = straight[3];
        if (alpha == 255) {
            premultiplied[0] = straight[0];
            premultiplied[1] = straight[1];
            premultiplied[2] = straight[2];
        } else {
            premultiplied[0] = DivideBy255(straight[0] * alpha);
            premultiplied[1] = DivideBy255(straight[1] * alpha);
            premultiplied[2] = DivideBy255(straight[2] * alpha);
        }
        premultiplied[3] = static_cast<uint8_t>(alpha);
    }
}

void UnpremultiplyRow(const uint8_t* premultiplied, uint8_t* straight, int pixels) {
    const auto& scales = UnpremultiplyScales();
    for (int i = 0; i < pixels; ++i, straight += 4, premultiplied += 4) {
        const uint32_t alpha = premultiplied[3];
        if (alpha == 255) {
            straight[0] = premultiplied[0];
            straight[1] = premultiplied[1];
            straight[2] = premultiplied[2];
        } else {
            const uint64_t scale = scales[alpha]; // 0 for alpha 0: black, as a straight colour is
            for (int c = 0; c < 3; ++c) {
                const uint64_t value = (premultiplied[c] * scale + (1ull << 23)) >> 24;
                straight[c] = static_cast<uint8_t>(value > 255 ? 255 : value);
            }
        }
        straight[3] = static_cast<uint8_t>(alpha);
    }
}

} // namespace hostkit
