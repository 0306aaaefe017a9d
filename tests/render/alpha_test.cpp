// Premultiplying and back, for every colour and alpha: exact rounding on the way in, and on
// the way out no more error than the premultiplied value's own rounding implies.

#include "hostkit/alpha.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

namespace qvrender {
namespace {

// Every pairing of colour and alpha runs through one pixel at a time. Red carries the value under
// test, and blue is fixed at 255 so that it must come out as alpha itself, whatever alpha is.
TEST(Premultiply, RoundsToNearestForEveryColourAndAlpha) {
    for (int alpha = 0; alpha < 256; ++alpha) {
        for (int colour = 0; colour < 256; ++colour) {
            const uint8_t straight[4] = {static_cast<uint8_t>(colour), 0, 255,
                                         static_cast<uint8_t>(alpha)};
            uint8_t premultiplied[4];
            hostkit::PremultiplyRow(straight, premultiplied, 1);
            // Colour 100 at alpha 128 gives 12800 / 255 = 50.2, so 50. An exact half cannot occur,
            // as 2 * colour * alpha is even and an odd multiple of 255 is odd, so the way lround
            // treats halves never matters.
            ASSERT_EQ(premultiplied[0], std::lround(colour * alpha / 255.0))
                << "colour " << colour << " alpha " << alpha;
            ASSERT_EQ(premultiplied[2], alpha);
            ASSERT_EQ(premultiplied[3], alpha);
        }
    }
}

TEST(Unpremultiply, RoundsToNearestForEveryColourAndAlpha) {
    // Starts at 1 because the expected value divides by alpha; alpha 0 has its own test below.
    for (int alpha = 1; alpha < 256; ++alpha) {
        for (int colour = 0; colour < 256; ++colour) {
            const uint8_t premultiplied[4] = {static_cast<uint8_t>(colour), 0, 0,
                                              static_cast<uint8_t>(alpha)};
            uint8_t straight[4];
            hostkit::UnpremultiplyRow(premultiplied, straight, 1);
            // Integer form of floor(colour * 255 / alpha + 1/2): colour 10 at alpha 100 gives
            // (5100 + 100) / 200 = 26. A colour above alpha passes 255, hence the min in the
            // check.
            const long exact = (colour * 255L * 2 + alpha) / (2L * alpha); // halves up
            ASSERT_EQ(straight[0], std::min(exact, 255L))
                << "colour " << colour << " alpha " << alpha;
            ASSERT_EQ(straight[3], alpha);
        }
    }
}

TEST(Unpremultiply, UndoesPremultiplyWithinItsRounding) {
    for (int alpha = 1; alpha < 256; ++alpha) {
        // Premultiplying is off by up to 0.5, which dividing by alpha stretches to 255 / (2 *
        // alpha); the second rounding adds 0.5. That allows 128 at alpha 1 and 1 at alpha 255.
        const double tolerance = 255.0 / (2.0 * alpha) + 0.5;
        for (int colour = 0; colour < 256; ++colour) {
            const uint8_t straight[4] = {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour),
                                         static_cast<uint8_t>(colour), static_cast<uint8_t>(alpha)};
            uint8_t premultiplied[4];
            uint8_t back[4];
            hostkit::PremultiplyRow(straight, premultiplied, 1);
            hostkit::UnpremultiplyRow(premultiplied, back, 1);
            ASSERT_LE(std::abs(back[0] - colour), tolerance)
                << "colour " << colour << " alpha " << alpha;
            // The tolerance of 1 would let an off-by-one through here, yet at full alpha both
            // conversions multiply by one, so the colour must return exactly.
            if (alpha == 255) {
                ASSERT_EQ(back[0], colour);
            }
        }
    }
}

TEST(Unpremultiply, TransparentIsBlackAndOverbrightSaturates) {
    // Two pixels in one call, so the second also shows that the row advances by four bytes.
    const uint8_t input[8] = {40, 50, 60, 0, 200, 10, 100, 100};
    uint8_t output[8];
    hostkit::UnpremultiplyRow(input, output, 2);
    EXPECT_EQ(output[0], 0);
    EXPECT_EQ(output[1], 0);
    EXPECT_EQ(output[2], 0);
    EXPECT_EQ(output[3], 0);
    EXPECT_EQ(output[4], 255) << "colour above alpha";
    EXPECT_EQ(output[5], 26);
    EXPECT_EQ(output[6], 255);
    EXPECT_EQ(output[7], 100);
}

} // namespace
} // namespace qvrender
