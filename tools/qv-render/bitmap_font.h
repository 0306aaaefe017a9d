#pragma once

// A 3x5-pixel font: digits, capitals (small letters are drawn as capitals, but for the 's'
// of a time label) and common signs. Enough to stamp times on the contact sheet and write the
// live player's overlay without a font library.

#include "hostkit/picture.h"

#include <cstdint>
#include <string>

namespace qvrender {

constexpr int kGlyphWidth = 3;
constexpr int kGlyphHeight = 5;

// Width in pixels of `text` drawn at `scale`, with one scaled pixel between characters.
int TextWidth(const std::string& text, int scale);
// Draws `text` with its top-left corner at (x, y), clipped to the picture. Characters the
// font lacks are left blank.
void DrawText(hostkit::Picture& picture, const std::string& text, int x, int y, int scale,
              const uint8_t colour[4]);

} // namespace qvrender
