/*
 * Turns the blobs' boxes into per-tile bit masks on the CPU. ComputeBlobReach scales each box into
 * a space measured in frame heights, builds rectangles around its plate, outline and connector,
 * and hands them to TileMasks, which ORs the blob's bit into a local array. Only after the last
 * blob is that array packed, two masks to an int, and ReachMaskAt undoes the packing for one tile.
 * Nothing is kept between calls.
 */
#include "effect/blob_reach.h"

#include "effect/label_geometry.h"

#include <algorithm>
#include <cmath>

namespace {

// Both axes are in units of the frame's height: y runs 0 to 1 and x runs 0 to aspect, so a length
// means the same in either direction.
struct Point {
    double x, y;
};

// A closed rectangle in P space.
struct Rect {
    double x0, y0, x1, y1;

    Rect Grown(double by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    // Shared edges count as inside.
    bool Contains(const Rect& other) const {
        return other.x0 >= x0 && other.y0 >= y0 && other.x1 <= x1 && other.y1 <= y1;
    }
};

Rect Around(Point centre, double halfWidth, double halfHeight) {
    return {centre.x - halfWidth, centre.y - halfHeight, centre.x + halfWidth,
            centre.y + halfHeight};
}

Rect Spanning(Point a, Point b) {
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

Point Lerp(Point a, Point b, double t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// Sets one blob's bit on the tiles a rectangle overlaps. Tiles on the border reach out to
// infinity, so every rectangle lands on at least one tile.
class TileMasks {
  public:
    // Borrows the array, which must hold kReachTiles masks and start zeroed, since marking only
    // ever adds bits.
    TileMasks(double aspect_, uint16_t* masks_) : aspect(aspect_), masks(masks_) {}

    // Every tile overlapping `area`, except the tiles lying wholly inside `hole`.
    void Mark(const Rect& area, uint16_t bit, const Rect* hole = nullptr) {
        const int c0 = Column(area.x0), c1 = Column(area.x1);
        const int r0 = Row(area.y0), r1 = Row(area.y1);
        for (int row = r0; row <= r1; ++row) {
            for (int column = c0; column <= c1; ++column) {
                if (hole == nullptr || !hole->Contains(TileRect(column, row))) {
                    masks[row * kReachColumns + column] |= bit;
                }
            }
        }
    }

    void MarkAll(uint16_t bit) {
        for (int tile = 0; tile < kReachTiles; ++tile) {
            masks[tile] |= bit;
        }
    }

  private:
    static int Clamped(double scaled, int count) {
        // Written as a negated test so that NaN lands on tile 0 along with negatives. Both ends
        // are settled before the cast, which is undefined for values out of int's range: with 32
        // columns, -3 gives 0 and 40.2 gives 31.
        if (!(scaled >= 0.0)) {
            return 0;
        }
        return scaled >= count - 1 ? count - 1 : static_cast<int>(scaled);
    }
    int Column(double x) const { return Clamped(x / aspect * kReachColumns, kReachColumns); }
    int Row(double y) const { return Clamped(y * kReachRows, kReachRows); }

    Rect TileRect(int column, int row) const {
        // With infinite outer edges no border tile fits inside a finite hole, so a hole never
        // removes a border tile that the area overlaps.
        const double inf = HUGE_VAL;
        return {column == 0 ? -inf : column * aspect / kReachColumns,
                row == 0 ? -inf : static_cast<double>(row) / kReachRows,
                column == kReachColumns - 1 ? inf : (column + 1) * aspect / kReachColumns,
                row == kReachRows - 1 ? inf : static_cast<double>(row + 1) / kReachRows};
    }

    double aspect;
    uint16_t* masks;
};

bool Finite(const float box[4]) {
    return std::isfinite(box[0]) && std::isfinite(box[1]) && std::isfinite(box[2]) &&
           std::isfinite(box[3]);
}

} // namespace

void ComputeBlobReach(const BlobReachInputs& inputs, int32_t packed[kReachInts]) {
    uint16_t masks[kReachTiles] = {};
    const int count = std::clamp(inputs.blobCount, 0, kBlobSlots);
    // The shader's own aspect and pixel size.
    const double height = std::max(static_cast<double>(inputs.resolution[1]), 1.0);
    // A zero or NaN width or a NaN height comes through as an aspect that the check in the loop
    // refuses.
    const double aspect = static_cast<double>(inputs.resolution[0]) / height;
    const double px = 1.0 / height;
    // One pixel of slack on every reach absorbs the shader's single-precision rounding.
    const double slack = px;
    TileMasks tiles(aspect, masks);

    const auto toP = [aspect](double u, double v) { return Point{u * aspect, v}; };
    for (int i = 0; i < count; ++i) {
        const uint16_t bit = static_cast<uint16_t>(1u << i);
        const float* box = inputs.blobBox[i];
        // The last blob has no successor to link to, and a NaN curves value compares false.
        const bool linked = i + 1 < count && inputs.curves > 0.0f;
        // The next box is tested too, because the connector ends at its centre. One bad box can
        // therefore mark all tiles for two blobs, its own and the one before.
        if (!(aspect > 0.0) || !std::isfinite(aspect) || !Finite(box) ||
            (linked && !Finite(inputs.blobBox[i + 1]))) {
            tiles.MarkAll(bit); // nothing sure to skip
            continue;
        }
        const Point lo = toP(box[0], box[1]);
        const Point hi = toP(box[2], box[3]);
        const Point centre{(lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0};

        if (inputs.labels > 0.5f) {
            const Point plate{centre.x + kPlateOffsetX, centre.y + kPlateOffsetY};
            tiles.Mark(
                Rect{plate.x, plate.y, plate.x + kPlateWidth, plate.y + kPlateHeight}.Grown(slack),
                bit);
        }

        // The outline shows within kOutlinePixels of the box edge, inside and out. Every blob
        // counts as outlined: which ids get a box is the shader's hash, not repeated here.
        const double halfWidth = (hi.x - lo.x) / 2.0;
        const double halfHeight = (hi.y - lo.y) / 2.0;
        const double reach = kOutlinePixels * px + slack;
        // The absolute values keep the outer rectangle well formed when a box has its corners
        // swapped; the negative half size then fails the test below, so no hole is cut.
        const Rect outer =
            Around(centre, std::abs(halfWidth) + reach, std::abs(halfHeight) + reach);
        // Tiles wholly inside the hole lie further than the reach from every edge, so the outline
        // cannot touch them. A box too small to have such an interior is marked solid.
        if (halfWidth > reach && halfHeight > reach) {
            const Rect hole = Around(centre, halfWidth - reach, halfHeight - reach);
            tiles.Mark(outer, bit, &hole);
        } else {
            tiles.Mark(outer, bit);
        }

        if (linked) {
            const float* next = inputs.blobBox[i + 1];
            const Point c2 = toP((next[0] + next[2]) / 2.0, (next[1] + next[3]) / 2.0);
            // Control point of a quadratic curve, lifted by the bow from the midpoint between the
            // two centres. The curve itself rises half as far: at t = 0.5 it lies kConnectorBow /
            // 2 above that midpoint.
            const Point mid{(centre.x + c2.x) / 2.0, (centre.y + c2.y) / 2.0 + kConnectorBow};
            const double lineReach = kConnectorPixels * px + slack;
            Point from = centre;
            for (int k = 1; k <= kConnectorSegments; ++k) {
                const double t = static_cast<double>(k) / kConnectorSegments;
                const Point to = Lerp(Lerp(centre, mid, t), Lerp(mid, c2, t), t);
                // One rectangle per segment follows the curve closely; a single rectangle around a
                // long diagonal connector would mark many tiles it never crosses.
                tiles.Mark(Spanning(from, to).Grown(lineReach), bit);
                from = to;
            }
        }
    }

    for (int i = 0; i < kReachInts; ++i) {
        // Widened to unsigned 32 bits before the shift, so a high mask with its top bit set does
        // not shift into a sign bit. Masks 0x0001 and 0x8000 pack to 0x80000001.
        const uint32_t pair =
            static_cast<uint32_t>(masks[2 * i]) | static_cast<uint32_t>(masks[2 * i + 1]) << 16;
        packed[i] = static_cast<int32_t>(pair);
    }
}

// The column and row must lie inside the grid, as neither is checked. Column 5, row 2 is tile 69,
// found in the high half of int 34.
uint16_t ReachMaskAt(const int32_t packed[kReachInts], int column, int row) {
    const int tile = row * kReachColumns + column;
    const uint32_t pair = static_cast<uint32_t>(packed[tile / 2]);
    return static_cast<uint16_t>(tile % 2 == 0 ? pair & 0xFFFFu : pair >> 16);
}
