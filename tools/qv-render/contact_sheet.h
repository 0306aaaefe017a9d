#pragma once

// A contact sheet: a grid of evenly spaced output frames (four to a row), each with its time
// printed under it, for looking at a render without a player. Frames are offered as they are
// rendered and only the wanted ones are kept, as thumbnails; transparent areas show over a
// checkerboard.

#include "hostkit/picture.h"

#include "tools/qv-render/output_target.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvrender {

class ContactSheet {
  public:
    static constexpr int kDefaultCells = 12;
    static constexpr int kMaxCells = 100;
    static constexpr int kColumns = 4;
    static constexpr int kThumbnailWidth = 320;

    // `cellCount` frames from the first to the last of `plannedFrames`, evenly spaced (a single
    // cell shows the last); should the clip end sooner, its last frame fills in.
    ContactSheet(int64_t plannedFrames, int frameWidth, int frameHeight,
                 int cellCount = kDefaultCells);

    void Offer(int64_t number, const hostkit::Picture& frame, double time);
    hostkit::Picture Compose() const;
    void Write(const std::string& path, ExistingFile existing) const; // throws RenderError

    // "1.25s", or "1:05.20s" from a minute on.
    static std::string FormatTime(double seconds);

  private:
    struct Cell {
        int64_t number = -1;
        double time = 0.0;
        hostkit::Picture thumbnail;
    };

    void MakeThumbnail(const hostkit::Picture& frame, hostkit::Picture& thumbnail) const;

    std::vector<int64_t> wanted;
    std::vector<Cell> cells;
    Cell latest;
    int thumbnailWidth;
    int thumbnailHeight;
};

} // namespace qvrender
