#pragma once

// H in the live player: a panel of text over the top-left corner of the window, with the
// parameters and how the playing goes. It is drawn on the CPU with the bitmap font, uploaded
// into a small framebuffer of its own and copied onto the window with an enlarging blit, so
// it never touches the effect's picture: the host framebuffer, a snapshot and a recording
// stay without it. Needs the window's context current for its whole life.

#include "hostkit/host_framebuffer.h"
#include "hostkit/picture.h"

#include <memory>
#include <string>
#include <vector>

namespace qvrender {

class LiveOverlay {
  public:
    // Lines starting with '>' are drawn highlighted: the chosen parameter.
    void Draw(const std::vector<std::string>& lines, int windowWidth, int windowHeight);

    // The panel as last drawn, top row first (for a look at it without a window).
    const hostkit::Picture& Panel() const { return panel; }

  private:
    hostkit::Picture panel;
    std::unique_ptr<hostkit::HostFramebuffer> surface;
};

} // namespace qvrender
