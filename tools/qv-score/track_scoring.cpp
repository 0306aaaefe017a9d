/*
 * Compares labelled boxes frame by frame and adds up how well the tracks follow the truth.
 * ScoreTracks goes through the truth in ascending frame order, because the track last matched to a
 * walker carries over to later frames. Within a frame it keeps such pairs first and gives what is
 * left to MaximumWeightMatching, with Iou as the weight. The counts gather in a Score, from which
 * recall and MOTA are worked out on request.
 */
#include "tools/qv-score/track_scoring.h"

#include <algorithm>
#include <limits>
#include <set>
#include <stdexcept>
#include <string>

namespace qvscore {

// Two 10 x 10 boxes shifted by 5 in x share 50 of 150 square pixels, which gives 1/3. Boxes that
// only touch have an overlap width or height of 0 and so give 0.
double Iou(const Box& a, const Box& b) {
    const double width = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
    const double height = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
    if (width <= 0.0 || height <= 0.0) {
        return 0.0;
    }
    const double overlap = width * height;
    const double either = a.width * a.height + b.width * b.height - overlap;
    return either > 0.0 ? overlap / either : 0.0;
}

double Score::Recall() const {
    return truthBoxes > 0 ? static_cast<double>(matches) / static_cast<double>(truthBoxes) : 0.0;
}

// Falls below 0 when the errors outnumber the truth boxes: 10 boxes with 2 misses, 9 false
// positives and 1 switch give 1 - 12/10 = -0.2.
double Score::Mota() const {
    if (truthBoxes == 0) {
        return 0.0;
    }
    return 1.0 - static_cast<double>(misses + falsePositives + idSwitches) /
                     static_cast<double>(truthBoxes);
}

// Kuhn-Munkres with row and column potentials on the square table padded with weight 0:
// minimising the cost 1 - weight maximises the summed weight.
std::vector<std::pair<size_t, size_t>>
MaximumWeightMatching(const std::vector<std::vector<double>>& weights) {
    const size_t rows = weights.size();
    // The first row sets the width, so all rows must be equally long.
    const size_t columns = rows > 0 ? weights[0].size() : 0;
    const size_t n = std::max(rows, columns);
    if (n == 0) {
        return {};
    }
    // A padding cell costs as much as a pair of weight 0, so leaving a row or column unpaired is
    // no worse than a worthless pair.
    auto cost = [&](size_t row, size_t column) {
        return row < rows && column < columns ? 1.0 - weights[row][column] : 1.0;
    };
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // 1-based, with row 0 and column 0 as the search's start, as the method is usually written.
    std::vector<double> rowPotential(n + 1, 0.0);
    std::vector<double> columnPotential(n + 1, 0.0);
    // The row assigned to each column, 0 while the column is free. way holds, for a column, the
    // one the search reached it from.
    std::vector<size_t> rowOfColumn(n + 1, 0);
    std::vector<size_t> way(n + 1, 0);
    // Each pass adds one row and keeps the earlier rows assigned, though perhaps to other columns.
    // With weights {0.9, 0.8} and {0.8, 0}, row 1 first takes column 1; row 2 then pushes it to
    // column 2, for a sum of 1.6 instead of 0.9.
    for (size_t row = 1; row <= n; ++row) {
        rowOfColumn[0] = row;
        size_t column = 0;
        std::vector<double> slack(n + 1, kInfinity);
        std::vector<bool> used(n + 1, false);
        // Grows a tree of columns from column 0, each time stepping to the unused column with the
        // least slack, until it reaches a free one.
        do {
            used[column] = true;
            const size_t current = rowOfColumn[column];
            double delta = kInfinity;
            size_t next = 0;
            for (size_t j = 1; j <= n; ++j) {
                if (used[j]) {
                    continue;
                }
                const double reduced =
                    cost(current - 1, j - 1) - rowPotential[current] - columnPotential[j];
                if (reduced < slack[j]) {
                    slack[j] = reduced;
                    way[j] = column;
                }
                if (slack[j] < delta) {
                    delta = slack[j];
                    next = j;
                }
            }
            // Shifting both potentials by delta keeps the reduced cost of assigned pairs at 0 and
            // brings the slack of the next column to 0, so the path uses only tight cells.
            for (size_t j = 0; j <= n; ++j) {
                if (used[j]) {
                    rowPotential[rowOfColumn[j]] += delta;
                    columnPotential[j] -= delta;
                } else {
                    slack[j] -= delta;
                }
            }
            column = next;
        } while (rowOfColumn[column] != 0);
        // Walks the path back to column 0, moving each row one column along; the new row, parked
        // in column 0, gets the last opening.
        do {
            const size_t previous = way[column];
            rowOfColumn[column] = rowOfColumn[previous];
            column = previous;
        } while (column != 0);
    }
    std::vector<std::pair<size_t, size_t>> pairs;
    for (size_t column = 1; column <= n; ++column) {
        const size_t row = rowOfColumn[column] - 1;
        if (row < rows && column - 1 < columns && weights[row][column - 1] > 0.0) {
            pairs.emplace_back(row, column - 1);
        }
    }
    std::sort(pairs.begin(), pairs.end());
    return pairs;
}

Score ScoreTracks(const FrameBoxes& truth, const FrameBoxes& tracks, double iouThreshold) {
    // The negated form refuses NaN too. At a threshold of 0, boxes that do not overlap would count
    // as matched.
    if (!(iouThreshold > 0.0 && iouThreshold <= 1.0)) {
        throw std::runtime_error("the IoU threshold must lie above 0 and at most 1");
    }
    Score score;
    std::map<int32_t, int32_t> lastTrackOf;     // walker -> the track it was last matched to
    std::map<int32_t, std::set<int32_t>> idsOf; // walker -> every track matched to it
    std::set<int32_t> walkers;
    for (const auto& [frame, walkersHere] : truth) {
        const auto found = tracks.find(frame);
        // A missing entry is an error, unlike an empty list, so that a wrong frame offset does not
        // pass for misses. Tracks in frames without annotation are ignored.
        if (found == tracks.end()) {
            throw std::runtime_error("the tracks have no entry for annotated frame " +
                                     std::to_string(frame));
        }
        const std::vector<Labelled>& tracksHere = found->second;
        ++score.frames;
        score.truthBoxes += static_cast<int64_t>(walkersHere.size());
        std::vector<bool> walkerMatched(walkersHere.size(), false);
        std::vector<bool> trackMatched(tracksHere.size(), false);
        // Books one pair, so it must run once per match. lastTrackOf outlives frames in which the
        // walker is missed: track 7, a gap, then track 9 is one switch.
        auto match = [&](size_t w, size_t t) {
            walkerMatched[w] = true;
            trackMatched[t] = true;
            ++score.matches;
            const int32_t walker = walkersHere[w].id;
            const int32_t track = tracksHere[t].id;
            const auto last = lastTrackOf.find(walker);
            if (last != lastTrackOf.end() && last->second != track) {
                ++score.idSwitches;
            }
            lastTrackOf[walker] = track;
            idsOf[walker].insert(track);
        };
        // Kept correspondences first.
        for (size_t w = 0; w < walkersHere.size(); ++w) {
            walkers.insert(walkersHere[w].id);
            const auto last = lastTrackOf.find(walkersHere[w].id);
            if (last == lastTrackOf.end()) {
                continue;
            }
            for (size_t t = 0; t < tracksHere.size(); ++t) {
                // Two walkers can have the same last track, each from a different frame; the one
                // listed first here keeps it if it overlaps enough.
                if (!trackMatched[t] && tracksHere[t].id == last->second &&
                    Iou(walkersHere[w].box, tracksHere[t].box) >= iouThreshold) {
                    match(w, t);
                    break;
                }
            }
        }
        // The rest by the largest summed overlap.
        std::vector<size_t> openWalkers;
        std::vector<size_t> openTracks;
        for (size_t w = 0; w < walkersHere.size(); ++w) {
            if (!walkerMatched[w]) {
                openWalkers.push_back(w);
            }
        }
        for (size_t t = 0; t < tracksHere.size(); ++t) {
            if (!trackMatched[t]) {
                openTracks.push_back(t);
            }
        }
        std::vector<std::vector<double>> weights(openWalkers.size(),
                                                 std::vector<double>(openTracks.size(), 0.0));
        for (size_t i = 0; i < openWalkers.size(); ++i) {
            for (size_t j = 0; j < openTracks.size(); ++j) {
                const double iou =
                    Iou(walkersHere[openWalkers[i]].box, tracksHere[openTracks[j]].box);
                // Below the threshold the weight is 0, so such a pair neither adds to the sum nor
                // comes back as a match. At 0.3, an IoU of 0.25 counts as nothing.
                weights[i][j] = iou >= iouThreshold ? iou : 0.0;
            }
        }
        // The indices refer to the open lists and must be mapped back to the frame's own.
        for (const auto& [i, j] : MaximumWeightMatching(weights)) {
            match(openWalkers[i], openTracks[j]);
        }
        score.misses +=
            static_cast<int64_t>(std::count(walkerMatched.begin(), walkerMatched.end(), false));
        score.falsePositives +=
            static_cast<int64_t>(std::count(trackMatched.begin(), trackMatched.end(), false));
    }
    score.walkers = static_cast<int64_t>(walkers.size());
    score.walkersFound = static_cast<int64_t>(idsOf.size());
    size_t ids = 0;
    for (const auto& [walker, trackIds] : idsOf) {
        ids += trackIds.size();
    }
    // Averages over matched walkers only: 3 ids on one and 1 on another give 2.
    score.idsPerWalker =
        idsOf.empty() ? 0.0 : static_cast<double>(ids) / static_cast<double>(idsOf.size());
    return score;
}

} // namespace qvscore
