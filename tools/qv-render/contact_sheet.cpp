/*
 * Chooses the frame numbers to show before rendering starts, shrinks matching frames as they go
 * by, and finally lays the thumbnails out as a labelled grid. The constructor fixes the thumbnail
 * size and a rising list of wanted numbers, which Offer searches for each frame. Frames have to be
 * offered in rising order, because kept cells are appended as they come and Compose draws them in
 * that order. Compose changes nothing in the object, and Write only hands its result to the image
 * writer.
 */
#include "tools/qv-render/contact_sheet.h"

#include "tools/qv-render/bitmap_font.h"
#include "tools/qv-render/still_image.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace qvrender {
namespace {

constexpr int kMargin = 8;
constexpr int kTextScale = 2;
// The label starts 4 pixels below its thumbnail, so the extra 8 leave another 4 beneath the text.
constexpr int kLabelHeight = kGlyphHeight * kTextScale + 8;
constexpr uint8_t kSheetColour[4] = {24, 24, 28, 255};
constexpr uint8_t kTextColour[4] = {235, 235, 235, 255};

} // namespace

// Thumbnails keep the frame's shape and are never wider than the frame: 1920x1080 becomes 320x180,
// since 1080 * 320 / 1920 is 180. `frameWidth` must not be 0, as it is the divisor.
ContactSheet::ContactSheet(int64_t plannedFrames, int frameWidth, int frameHeight, int cellCount) {
    thumbnailWidth = std::min(kThumbnailWidth, frameWidth);
    thumbnailHeight = std::max(1, static_cast<int>(std::lround(static_cast<double>(frameHeight) *
                                                               thumbnailWidth / frameWidth)));
    // At least one planned frame means at least one wanted number, which Offer relies on when it
    // calls wanted.back().
    plannedFrames = std::max<int64_t>(plannedFrames, 1);
    const int64_t count = std::min<int64_t>(std::clamp(cellCount, 1, kMaxCells), plannedFrames);
    for (int64_t k = 0; k < count; ++k) {
        // The first and last frames are both included: 100 planned frames in 12 cells are 9 apart,
        // 0, 9, 18 and so on to 99. A count of 1 is split off because it would divide by zero.
        const int64_t number =
            count == 1 ? plannedFrames - 1
                       : std::llround(static_cast<double>(k) * (plannedFrames - 1) / (count - 1));
        // Keeps the list strictly rising, as the binary search in Offer requires.
        if (wanted.empty() || number > wanted.back()) {
            wanted.push_back(number);
        }
    }
}

void ContactSheet::Offer(int64_t number, const hostkit::Picture& frame, double time) {
    if (std::binary_search(wanted.begin(), wanted.end(), number)) {
        Cell cell;
        cell.number = number;
        cell.time = time;
        MakeThumbnail(frame, cell.thumbnail);
        cells.push_back(std::move(cell));
        return;
    }
    if (number > wanted.back()) {
        return; // past the last wanted frame: the clip is not ending early
    }
    // Any frame before the last wanted one could turn out to be the clip's last, so each one
    // replaces the previous stand-by, at the cost of a thumbnail per frame.
    latest.number = number;
    latest.time = time;
    MakeThumbnail(frame, latest.thumbnail);
}

// Area average over the source pixels each thumbnail pixel covers, over a checkerboard.
void ContactSheet::MakeThumbnail(const hostkit::Picture& frame, hostkit::Picture& thumbnail) const {
    thumbnail.Resize(thumbnailWidth, thumbnailHeight);
    for (int ty = 0; ty < thumbnailHeight; ++ty) {
        const int y0 = ty * frame.height / thumbnailHeight;
        // At least one source row is always covered, even where the thumbnail is taller than the
        // frame, so the pixel count below cannot be 0.
        const int y1 = std::max(y0 + 1, (ty + 1) * frame.height / thumbnailHeight);
        uint8_t* out = thumbnail.Row(ty);
        for (int tx = 0; tx < thumbnailWidth; ++tx, out += 4) {
            const int x0 = tx * frame.width / thumbnailWidth;
            const int x1 = std::max(x0 + 1, (tx + 1) * frame.width / thumbnailWidth);
            double sum[4] = {0, 0, 0, 0}; // premultiplied, so edges average correctly
            for (int y = y0; y < y1; ++y) {
                const uint8_t* in = frame.Row(y) + x0 * 4;
                for (int x = x0; x < x1; ++x, in += 4) {
                    const double alpha = in[3] / 255.0;
                    sum[0] += in[0] * alpha;
                    sum[1] += in[1] * alpha;
                    sum[2] += in[2] * alpha;
                    sum[3] += alpha;
                }
            }
            const double count = static_cast<double>((y1 - y0) * (x1 - x0));
            const double check =
                ((tx / 8 + ty / 8) % 2 == 0) ? 40.0 : 56.0; // dark, like most footage
            const double coverage = sum[3] / count;
            for (int c = 0; c < 3; ++c) {
                // The colour sums already carry their alpha, so only the uncovered share of the
                // checkerboard is added. White at half coverage over a 40 square gives 127.5 + 20
                // = 147.5, stored as 148.
                out[c] = static_cast<uint8_t>(
                    std::lround(std::clamp(sum[c] / count + check * (1.0 - coverage), 0.0, 255.0)));
            }
            out[3] = 255;
        }
    }
}

hostkit::Picture ContactSheet::Compose() const {
    std::vector<const Cell*> shown;
    for (const Cell& cell : cells) {
        shown.push_back(&cell);
    }
    // Adds the stand-by frame only when it is later than the last kept cell. If 100 frames were
    // planned and the clip stops at frame 50, the kept cells end at 45 and frame 50 closes the
    // sheet. A number of -1 means it was never filled.
    if (latest.number >= 0 && (shown.empty() || latest.number > shown.back()->number)) {
        shown.push_back(&latest);
    }
    const int count = static_cast<int>(shown.size());
    // The lower limit of one column avoids a division by zero when no frame was offered; the sheet
    // is then a single blank cell. Rows round up, so 5 cells in 4 columns take 2 rows.
    const int columns = std::max(1, std::min(kColumns, count));
    const int rows = std::max(1, (count + columns - 1) / columns);
    const int cellWidth = thumbnailWidth + kMargin;
    const int cellHeight = thumbnailHeight + kLabelHeight;
    hostkit::Picture sheet;
    sheet.Resize(kMargin + columns * cellWidth, kMargin + rows * cellHeight);
    for (size_t i = 0; i < sheet.rgba.size(); i += 4) {
        std::memcpy(&sheet.rgba[i], kSheetColour, 4);
    }
    for (int i = 0; i < count; ++i) {
        const Cell& cell = *shown[static_cast<size_t>(i)];
        const int left = kMargin + (i % columns) * cellWidth;
        const int top = kMargin + (i / columns) * cellHeight;
        for (int y = 0; y < thumbnailHeight; ++y) {
            std::memcpy(sheet.Row(top + y) + left * 4, cell.thumbnail.Row(y),
                        cell.thumbnail.Stride());
        }
        DrawText(sheet, FormatTime(cell.time), left, top + thumbnailHeight + 4, kTextScale,
                 kTextColour);
    }
    return sheet;
}

void ContactSheet::Write(const std::string& path, ExistingFile existing) const {
    WriteStillImage(Compose(), path, existing);
}

// Rounding to hundredths comes before the split into minutes, so 59.999 becomes 6000 hundredths
// and prints as "1:00.00s", not "60.00s". Negative times print as "0.00s".
std::string ContactSheet::FormatTime(double seconds) {
    const double hundredths = std::round(std::max(seconds, 0.0) * 100.0);
    const long long whole = static_cast<long long>(hundredths) / 100;
    const int fraction = static_cast<int>(static_cast<long long>(hundredths) % 100);
    char text[48];
    if (whole >= 60) {
        std::snprintf(text, sizeof text, "%lld:%02lld.%02ds", whole / 60, whole % 60, fraction);
    } else {
        std::snprintf(text, sizeof text, "%lld.%02ds", whole, fraction);
    }
    return text;
}

} // namespace qvrender
