/*
 * Draws short texts into a picture from a built-in table of tiny glyphs, each magnified by a whole
 * factor. DrawText looks up every character through Find, which falls back to the capital, and
 * paints the lit bits as squares of `scale` pixels, clipped to the picture. TextWidth uses the
 * same advance per character, so a caller can work out the room a text needs before drawing it.
 */
#include "tools/qv-render/bitmap_font.h"

#include <cctype>
#include <cstring>

namespace qvrender {
namespace {

// Each glyph: five rows of three bits, the high bit on the left.
struct Glyph {
    char character;
    uint8_t rows[kGlyphHeight];
};

// Searched from the front, so the order matters only for speed. The space has an entry without lit
// bits, and looks the same as a character that has none.
constexpr Glyph kGlyphs[] = {
    {'0', {0b111, 0b101, 0b101, 0b101, 0b111}},
    {'1', {0b010, 0b110, 0b010, 0b010, 0b111}},
    {'2', {0b111, 0b001, 0b111, 0b100, 0b111}},
    {'3', {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', {0b101, 0b101, 0b111, 0b001, 0b001}},
    {'5', {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', {0b111, 0b100, 0b111, 0b101, 0b111}},
    {'7', {0b111, 0b001, 0b010, 0b010, 0b010}},
    {'8', {0b111, 0b101, 0b111, 0b101, 0b111}},
    {'9', {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'.', {0b000, 0b000, 0b000, 0b000, 0b010}},
    {':', {0b000, 0b010, 0b000, 0b010, 0b000}},
    {'s', {0b011, 0b100, 0b010, 0b001, 0b110}},
    {' ', {0, 0, 0, 0, 0}},
    // Capitals and signs for the live player's overlay; other small letters are drawn as
    // capitals.
    {'A', {0b010, 0b101, 0b111, 0b101, 0b101}},
    {'B', {0b110, 0b101, 0b110, 0b101, 0b110}},
    {'C', {0b011, 0b100, 0b100, 0b100, 0b011}},
    {'D', {0b110, 0b101, 0b101, 0b101, 0b110}},
    {'E', {0b111, 0b100, 0b110, 0b100, 0b111}},
    {'F', {0b111, 0b100, 0b110, 0b100, 0b100}},
    {'G', {0b011, 0b100, 0b101, 0b101, 0b011}},
    {'H', {0b101, 0b101, 0b111, 0b101, 0b101}},
    {'I', {0b111, 0b010, 0b010, 0b010, 0b111}},
    {'J', {0b001, 0b001, 0b001, 0b101, 0b010}},
    {'K', {0b101, 0b101, 0b110, 0b101, 0b101}},
    {'L', {0b100, 0b100, 0b100, 0b100, 0b111}},
    {'M', {0b101, 0b111, 0b111, 0b101, 0b101}},
    {'N', {0b110, 0b101, 0b101, 0b101, 0b101}},
    {'O', {0b010, 0b101, 0b101, 0b101, 0b010}},
    {'P', {0b110, 0b101, 0b110, 0b100, 0b100}},
    {'Q', {0b010, 0b101, 0b101, 0b110, 0b011}},
    {'R', {0b110, 0b101, 0b110, 0b101, 0b101}},
    {'S', {0b011, 0b100, 0b010, 0b001, 0b110}},
    {'T', {0b111, 0b010, 0b010, 0b010, 0b010}},
    {'U', {0b101, 0b101, 0b101, 0b101, 0b111}},
    {'V', {0b101, 0b101, 0b101, 0b101, 0b010}},
    {'W', {0b101, 0b101, 0b111, 0b111, 0b101}},
    {'X', {0b101, 0b101, 0b010, 0b101, 0b101}},
    {'Y', {0b101, 0b101, 0b010, 0b010, 0b010}},
    {'Z', {0b111, 0b001, 0b010, 0b100, 0b111}},
    {'-', {0b000, 0b000, 0b111, 0b000, 0b000}},
    {'+', {0b000, 0b010, 0b111, 0b010, 0b000}},
    {'=', {0b000, 0b111, 0b000, 0b111, 0b000}},
    {'%', {0b101, 0b001, 0b010, 0b100, 0b101}},
    {'/', {0b001, 0b001, 0b010, 0b100, 0b100}},
    {'_', {0b000, 0b000, 0b000, 0b000, 0b111}},
    {'>', {0b100, 0b010, 0b001, 0b010, 0b100}},
    {'<', {0b001, 0b010, 0b100, 0b010, 0b001}},
    {'(', {0b010, 0b100, 0b100, 0b100, 0b010}},
    {')', {0b010, 0b001, 0b001, 0b001, 0b010}},
    {'[', {0b110, 0b100, 0b100, 0b100, 0b110}},
    {']', {0b011, 0b001, 0b001, 0b001, 0b011}},
    {',', {0b000, 0b000, 0b000, 0b010, 0b100}},
    {'!', {0b010, 0b010, 0b010, 0b000, 0b010}},
    {'?', {0b110, 0b001, 0b010, 0b000, 0b010}},
    {'\'', {0b010, 0b010, 0b000, 0b000, 0b000}},
};

// Case counts here: 's' is found as itself, while 'a' gives null and leaves the second try to
// Find.
const Glyph* FindExactly(char character) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == character) {
            return &glyph;
        }
    }
    return nullptr;
}

// For 'a' the first search fails and the second finds 'A'; for '#' both fail and the result is
// null. The cast to unsigned char is needed because toupper is undefined for negative values.
const Glyph* Find(char character) {
    const Glyph* glyph = FindExactly(character);
    return glyph != nullptr ? glyph
                            : FindExactly(static_cast<char>(
                                  std::toupper(static_cast<unsigned char>(character))));
}

} // namespace

int TextWidth(const std::string& text, int scale) {
    if (text.empty()) {
        return 0;
    }
    // Each character takes its width and one column of gap, and the gap after the last is taken
    // off again. With glyphs three wide, two characters at scale 2 give 2 * 4 * 2 - 2 = 14.
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void DrawText(hostkit::Picture& picture, const std::string& text, int x, int y, int scale,
              const uint8_t colour[4]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = Find(text[i]);
        // Counted from the index, so a character without a glyph leaves a blank of the usual width
        // and the rest stay in place.
        const int left = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
        // Runs over picture pixels, not glyph rows. A scale of zero or less gives no passes, so
        // the divisions by `scale` below are never reached with zero.
        for (int row = 0; glyph != nullptr && row < kGlyphHeight * scale; ++row) {
            const int py = y + row;
            // Checked before picture.Row is called, so a text partly above or below the picture is
            // cut off there.
            if (py < 0 || py >= picture.height) {
                continue;
            }
            for (int column = 0; column < kGlyphWidth * scale; ++column) {
                const int px = left + column;
                // The high bit is the left column, so the shift falls as the column grows. With
                // three columns at scale 2, column 3 is glyph column 3 / 2 = 1, and a shift of 3 -
                // 1 - 1 = 1 picks the middle bit.
                const bool lit =
                    (glyph->rows[row / scale] >> (kGlyphWidth - 1 - column / scale)) & 1;
                if (lit && px >= 0 && px < picture.width) {
                    // Replaces all four bytes of the pixel: the fourth byte of `colour` is stored,
                    // not used to blend.
                    std::memcpy(picture.Row(py) + px * 4, colour, 4);
                }
            }
        }
    }
}

} // namespace qvrender
