#pragma once

// Scores tracks against a ground truth of boxes with the CLEAR-MOT measures, on the annotated
// frames alone.
//
// Each annotated frame is matched on its own, in two steps. First every walker keeps the
// track it was matched to last time, if that track is there and still overlaps it at the
// IoU threshold (so that a second track drifting close does not take it over). The rest are
// then paired by the Hungarian method, maximising the summed IoU of pairs at or above the
// threshold. A walker left without a track is a miss, a track left without a walker a false
// positive, and a walker matched to another track id than the one it was last matched to
// (in any earlier annotated frame) an id switch.
//
//   recall          matched truth boxes / truth boxes
//   MOTA            1 - (misses + false positives + id switches) / truth boxes
//   ids per walker  distinct track ids matched to a walker, averaged over the walkers that
//                   were matched at least once (1 is ideal)

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace qvscore {

struct Box {
    double x = 0.0; // left, in source pixels
    double y = 0.0; // top
    double width = 0.0;
    double height = 0.0;
};

// Intersection over union; 0 for boxes that do not overlap or have no area.
double Iou(const Box& a, const Box& b);

struct Labelled {
    int32_t id = 0; // the walker's number in the truth, the track's id in tracks
    Box box;
};

// Boxes by source frame number.
using FrameBoxes = std::map<int64_t, std::vector<Labelled>>;

struct Score {
    int64_t frames = 0; // annotated frames scored
    int64_t truthBoxes = 0;
    int64_t matches = 0;
    int64_t misses = 0;
    int64_t falsePositives = 0;
    int64_t idSwitches = 0;
    int64_t walkers = 0;       // in the truth
    int64_t walkersFound = 0;  // matched at least once
    double idsPerWalker = 0.0; // over the walkers found

    double Recall() const;
    double Mota() const;
};

// Every frame of `truth` must be in `tracks` (an empty list where no track was seen); throws
// std::runtime_error naming the first frame that is not, and for an IoU threshold outside
// (0, 1].
Score ScoreTracks(const FrameBoxes& truth, const FrameBoxes& tracks, double iouThreshold);

// The pairs of an assignment that maximises the summed weight, pairs of weight 0 left out:
// (row, column) indices into `weights`, a rows x columns table of values in [0, 1].
std::vector<std::pair<size_t, size_t>>
MaximumWeightMatching(const std::vector<std::vector<double>>& weights);

} // namespace qvscore
