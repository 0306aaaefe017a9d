#include "tools/qv-render/live_overlay.h"

#include "tools/qv-render/bitmap_font.h"

#include <algorithm>

namespace qvrender {
namespace {

constexpr int kMargin = 3;     // font pixels around the text
constexpr int kLineGap = 2;    // font pixels between lines
constexpr int kWindowEdge = 8; // window pixels between the panel and the window's edge
constexpr uint8_t kBackground[4] = {16, 16, 20, 255};
constexpr uint8_t kText[4] = {225, 225, 225, 255};
constexpr uint8_t kHighlight[4] = {255, 214, 64, 255};

} // namespace

void LiveOverlay::Draw(const std::vector<std::string>& lines, int windowWidth, int windowHeight) {
    int widest = 0;
    for (const std::string& line : lines) {
        widest = std::max(widest, TextWidth(line, 1));
    }
    const int lineHeight = kGlyphHeight + kLineGap;
    const int width = widest + 2 * kMargin;
    const int height = static_cast<int>(lines.size()) * lineHeight - kLineGap + 2 * kMargin;
    panel.Resize(width, height);
    for (size_t i = 0; i < panel.rgba.size(); i += 4) {
        std::copy(kBackground, kBackground + 4, &panel.rgba[i]);
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        DrawText(panel, lines[i], kMargin, kMargin + static_cast<int>(i) * lineHeight, 1,
                 !lines[i].empty() && lines[i][0] == '>' ? kHighlight : kText);
    }
    // As large as the window allows: three times the font on a big screen, twice on a small.
    const int scale = std::clamp(
        std::min((windowWidth - 2 * kWindowEdge) / std::max(width, 1), windowHeight / 360 + 1), 1,
        3);
    if (!surface || surface->Width() != width || surface->Height() != height) {
        surface.reset();
        surface = std::make_unique<hostkit::HostFramebuffer>(width, height);
    }
    glBindTexture(GL_TEXTURE_2D, surface->ColourTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE,
                    panel.rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, surface->Name());
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The panel's first row is its top: the blit turns it over onto the window, whose first
    // row is the bottom.
    const int top = windowHeight - kWindowEdge;
    glBlitFramebuffer(0, 0, width, height, kWindowEdge, top, kWindowEdge + width * scale,
                      top - height * scale, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

} // namespace qvrender
