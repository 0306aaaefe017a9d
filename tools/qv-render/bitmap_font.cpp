#include "tools/qv-render/bitmap_font.h"

#include <cstring>

namespace qvrender {
namespace {

// Each glyph: five rows of three bits, the high bit on the left.
struct Glyph {
    char character;
    uint8_t rows[kGlyphHeight];
};

constexpr Glyph kGlyphs[] = {
    {'0', {0b111, 0b101, 0b101, 0b101, 0b111}}, {'1', {0b010, 0b110, 0b010, 0b010, 0b111}},
    {'2', {0b111, 0b001, 0b111, 0b100, 0b111}}, {'3', {0b111, 0b001, 0b111, 0b001, 0b111}},
    {'4', {0b101, 0b101, 0b111, 0b001, 0b001}}, {'5', {0b111, 0b100, 0b111, 0b001, 0b111}},
    {'6', {0b111, 0b100, 0b111, 0b101, 0b111}}, {'7', {0b111, 0b001, 0b010, 0b010, 0b010}},
    {'8', {0b111, 0b101, 0b111, 0b101, 0b111}}, {'9', {0b111, 0b101, 0b111, 0b001, 0b111}},
    {'.', {0b000, 0b000, 0b000, 0b000, 0b010}}, {':', {0b000, 0b010, 0b000, 0b010, 0b000}},
    {'s', {0b011, 0b100, 0b010, 0b001, 0b110}}, {' ', {0, 0, 0, 0, 0}},
};

const Glyph* Find(char character) {
    for (const Glyph& glyph : kGlyphs) {
        if (glyph.character == character) {
            return &glyph;
        }
    }
    return nullptr;
}

} // namespace

int TextWidth(const std::string& text, int scale) {
    if (text.empty()) {
        return 0;
    }
    return static_cast<int>(text.size()) * (kGlyphWidth + 1) * scale - scale;
}

void DrawText(Picture& picture, const std::string& text, int x, int y, int scale,
              const uint8_t colour[4]) {
    for (size_t i = 0; i < text.size(); ++i) {
        const Glyph* glyph = Find(text[i]);
        const int left = x + static_cast<int>(i) * (kGlyphWidth + 1) * scale;
        for (int row = 0; glyph != nullptr && row < kGlyphHeight * scale; ++row) {
            const int py = y + row;
            if (py < 0 || py >= picture.height) {
                continue;
            }
            for (int column = 0; column < kGlyphWidth * scale; ++column) {
                const int px = left + column;
                const bool lit =
                    (glyph->rows[row / scale] >> (kGlyphWidth - 1 - column / scale)) & 1;
                if (lit && px >= 0 && px < picture.width) {
                    std::memcpy(picture.Row(py) + px * 4, colour, 4);
                }
            }
        }
    }
}

} // namespace qvrender
